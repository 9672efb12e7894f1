// The records of an endpoint: the window thread's sealing batches and opening of what a read
// notification took, and the same for a worker that was lent a direction of the socket.
#include <cstdlib>
#include <cstring>
#include "net/endpoint_records.h"

// Text sealed at a time by the window thread: a read notification's worth, ten records.
constexpr uint32_t SealBatch = 163840;
// A worker's chunk of text, sealed at once into the same buffer.
constexpr uint32_t WorkerChunkMost = 1048576;
// A worker that wants less than a record takes a record's worth at a time through the spill,
// so that the end of a file is not read from the socket a few bytes at a time.
constexpr uint32_t SpillAsk = uint32_t(RecordMostBytes);
constexpr uint32_t SpillBytes = 2 * uint32_t(RecordMostBytes);

static uint32_t SealedCapacity() {
  return uint32_t(RecordSealedSize(WorkerChunkMost > SealBatch ? WorkerChunkMost : SealBatch));
}

static EndpointRecords* RecordsOf(SocketEndpoint& endpoint) {
  if (endpoint.records) return endpoint.records;
  auto* records = static_cast<EndpointRecords*>(calloc(1, sizeof(EndpointRecords)));
  if (!records) return nullptr;
  records->sealed = static_cast<uint8_t*>(malloc(SealedCapacity()));
  records->scratchSize = endpoint.receiveBudget > WorkerChunkMost ? endpoint.receiveBudget : WorkerChunkMost;
  records->scratch = static_cast<uint8_t*>(malloc(records->scratchSize));
  records->spill = static_cast<uint8_t*>(malloc(SpillBytes));
  if (!records->sealed || !records->scratch || !records->spill) {
    free(records->sealed);
    free(records->scratch);
    free(records->spill);
    free(records);
    return nullptr;
  }
  endpoint.records = records;
  return records;
}

bool EndpointSealFromNow(SocketEndpoint& endpoint, const uint8_t key[AeadKeyBytes]) {
  EndpointRecords* records = RecordsOf(endpoint);
  if (!records || !RecordSealerStart(&records->sealer, key)) return false;
  records->sealing = true;
  return true;
}

bool EndpointOpenFromNow(SocketEndpoint& endpoint, const uint8_t key[AeadKeyBytes]) {
  EndpointRecords* records = RecordsOf(endpoint);
  if (!records || !RecordOpenerStart(&records->opener, key)) return false;
  records->opening = true;
  return true;
}

void EndpointRecordsEnd(SocketEndpoint& endpoint) {
  EndpointRecords* records = endpoint.records;
  if (!records) return;
  if (records->sealing) RecordSealerEnd(&records->sealer);
  if (records->opening) RecordOpenerEnd(&records->opener);
  // Text of the peer's files and lines must not outlive the connection in freed memory.
  memset(records->spill, 0, records->spillLength);
  free(records->sealed);
  free(records->scratch);
  free(records->spill);
  free(records);
  endpoint.records = nullptr;
}

bool EndpointSeals(const SocketEndpoint& endpoint) { return endpoint.records && endpoint.records->sealing; }
bool EndpointOpens(const SocketEndpoint& endpoint) { return endpoint.records && endpoint.records->opening; }

static bool SealedWaiting(const EndpointRecords* records) {
  return records && records->sealedOffset < records->sealedLength;
}

// Seals the next batch of sendBuffer's front into the sealed buffer, which is empty.
static bool SealBatchFromFront(SocketEndpoint& endpoint, EndpointRecords* records) {
  uint32_t take = endpoint.sendLength < SealBatch ? endpoint.sendLength : SealBatch;
  size_t written = 0;
  RecordOutcome outcome = RecordSeal(&records->sealer, reinterpret_cast<const uint8_t*>(endpoint.sendBuffer), take,
                                     records->sealed, SealedCapacity(), &written);
  if (outcome != RecordGood) {
    WSASetLastError(int(ErrorRecordFirst + outcome));
    return false;
  }
  records->sealedOffset = 0;
  records->sealedLength = uint32_t(written);
  endpoint.speedHistory.bytesSentThisSecond += take;
  endpoint.sendLength -= take;
  if (endpoint.sendLength) memmove(endpoint.sendBuffer, endpoint.sendBuffer + take, endpoint.sendLength);
  return true;
}

int EndpointSendSealed(SocketEndpoint& endpoint) {
  EndpointRecords* records = endpoint.records;
  if (!SealedWaiting(records)) {
    if (endpoint.sendLength == 0) return 0;
    if (!SealBatchFromFront(endpoint, records)) return SOCKET_ERROR;
  }
  int sent = send(endpoint.socket, reinterpret_cast<const char*>(records->sealed + records->sealedOffset),
                  int(records->sealedLength - records->sealedOffset), 0);
  if (sent > 0) records->sealedOffset += uint32_t(sent);
  return sent;
}

uint32_t EndpointOpenReceived(SocketEndpoint& endpoint, const uint8_t* bytes, uint32_t length) {
  size_t written = 0;
  RecordOutcome outcome =
      RecordOpen(&endpoint.records->opener, bytes, length,
                 reinterpret_cast<uint8_t*>(endpoint.receiveBuffer) + endpoint.receiveLength,
                 length + RecordMostBytes, &written);
  if (outcome != RecordGood) return ErrorRecordFirst + uint32_t(outcome);
  endpoint.receiveLength += uint32_t(written);
  return 0;
}

uint32_t EndpointOpenAhead(SocketEndpoint& endpoint, const uint8_t* bytes, uint32_t length) {
  if (length == 0) return 0;
  char* grown = static_cast<char*>(realloc(endpoint.receiveBuffer, endpoint.receiveLength + length + RecordMostBytes));
  if (!grown) return ErrorOutOfMemory;
  endpoint.receiveBuffer = grown;
  if (uint32_t failed = EndpointOpenReceived(endpoint, bytes, length)) return failed;
  if (endpoint.receiveLength != 0) EndpointNotifyReadable(endpoint);
  return 0;
}

uint32_t EndpointOpenerAtEnd(SocketEndpoint& endpoint) {
  RecordOutcome outcome = RecordOpenerFinish(&endpoint.records->opener);
  return outcome == RecordGood ? 0 : ErrorRecordFirst + uint32_t(outcome);
}

static int GiveSpill(EndpointRecords* records, uint8_t* out, uint32_t want) {
  uint32_t given = records->spillLength < want ? records->spillLength : want;
  memcpy(out, records->spill, given);
  records->spillLength -= given;
  memmove(records->spill, records->spill + given, records->spillLength);
  return int(given);
}

int EndpointWorkerReceive(SocketEndpoint& endpoint, SOCKET socket, uint8_t* out, uint32_t want) {
  EndpointRecords* records = endpoint.records;
  if (records->spillLength != 0) return GiveSpill(records, out, want);
  // At most `want` bytes from the socket: their text, with a record begun before, fits in out;
  // a small want goes through the spill.
  const bool small = want < SpillAsk;
  uint32_t ask = small ? SpillAsk : want < WorkerChunkMost ? want : WorkerChunkMost;
  int received = recv(socket, reinterpret_cast<char*>(records->scratch), int(ask), 0);
  if (received == SOCKET_ERROR) return SOCKET_ERROR;
  if (received == 0) {
    RecordOutcome end = RecordOpenerFinish(&records->opener);
    if (end == RecordGood) return 0;
    WSASetLastError(int(ErrorRecordFirst + end));
    return SOCKET_ERROR;
  }
  size_t written = 0;
  uint8_t* into = small ? records->spill : out;
  RecordOutcome outcome = RecordOpen(&records->opener, records->scratch, uint32_t(received), into,
                                     small ? SpillBytes : size_t(want) + RecordMostBytes, &written);
  if (outcome != RecordGood) {
    memset(into, 0, written);
    WSASetLastError(int(ErrorRecordFirst + outcome));
    return SOCKET_ERROR;
  }
  if (written == 0) {
    WSASetLastError(WSAEWOULDBLOCK);
    return SOCKET_ERROR;
  }
  if (small) {
    records->spillLength = uint32_t(written);
    return GiveSpill(records, out, want);
  }
  // The end of a record beyond `want` waits in the spill.
  if (written > want) {
    records->spillLength = uint32_t(written - want);
    memcpy(records->spill, out + want, records->spillLength);
    memset(out + want, 0, records->spillLength);
    written = want;
  }
  return int(written);
}

bool EndpointWorkerHasMore(const SocketEndpoint& endpoint) {
  return endpoint.records->spillLength != 0 || endpoint.records->opener.pendingLength != 0;
}

RecordSealer EndpointWorkerSealer(SocketEndpoint& endpoint) { return endpoint.records->sealer; }

void EndpointWorkerSealerBack(SocketEndpoint& endpoint, uint64_t counter) {
  endpoint.records->sealer.counter = counter;
}

// Sends bytes from *offset until all went, a stop or a failure.
static WorkerSendOutcome SendUntilStop(WorkerSendJob& job, const uint8_t* bytes, uint32_t length, uint32_t* offset) {
  while (*offset < length) {
    if (job.stopRequested()) return WorkerSendStopped;
    int sent = send(job.socket, reinterpret_cast<const char*>(bytes + *offset), int(length - *offset), 0);
    if (sent == SOCKET_ERROR) {
      int error = WSAGetLastError();
      if (error == WSAEWOULDBLOCK) {
        job.awaitWritable(job.socket);
        continue;
      }
      job.error = uint32_t(error);
      return WorkerSendFailed;
    }
    *offset += uint32_t(sent);
  }
  return WorkerSendWhole;
}

WorkerSendOutcome EndpointWorkerSendSealed(SocketEndpoint& endpoint, WorkerSendJob& job) {
  EndpointRecords* records = endpoint.records;
  job.begun = false;
  WorkerSendOutcome left = SendUntilStop(job, records->sealed, records->sealedLength, &records->sealedOffset);
  if (left != WorkerSendWhole) return left;
  if (job.stopRequested()) return WorkerSendStopped;
  job.begun = true;
  job.handed(job.length);
  uint32_t offset = 0;
  WorkerSendOutcome outcome = SendUntilStop(job, job.records, job.recordsLength, &offset);
  if (outcome != WorkerSendStopped) return outcome;
  // Begun: the rest goes from the window thread.
  uint32_t rest = job.recordsLength - offset;
  if (rest > SealedCapacity()) {
    job.error = ErrorRecordFirst + RecordNoRoom;
    return WorkerSendFailed;
  }
  memcpy(records->sealed, job.records + offset, rest);
  records->sealedOffset = 0;
  records->sealedLength = rest;
  return WorkerSendStopped;
}
