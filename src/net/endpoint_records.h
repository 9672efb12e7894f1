// The trusted link's records on one endpoint: once switched on, the bytes the endpoint sends
// are sealed and the bytes it receives are opened before the line buffer or a file sees them,
// on the window thread and on a worker lent a direction alike (one of them at a time).
#pragma once
#include "net/record_layer.h"
#include "net/socket_endpoint.h"

// lastError codes of a record that failed: ErrorRecordFirst + its RecordOutcome.
constexpr uint32_t ErrorRecordFirst = 40100;

struct EndpointRecords {
  bool sealing;
  bool opening;
  RecordSealer sealer;
  RecordOpener opener;
  uint8_t* sealed;        // sealed bytes the socket has not taken yet
  uint32_t sealedLength;
  uint32_t sealedOffset;
  uint8_t* scratch;       // bytes as they came from the socket, before opening
  uint32_t scratchSize;
  uint8_t* spill;         // text a worker opened beyond what it wanted (two records at most)
  uint32_t spillLength;
};

bool EndpointSealFromNow(SocketEndpoint& endpoint, const uint8_t key[AeadKeyBytes]);
bool EndpointOpenFromNow(SocketEndpoint& endpoint, const uint8_t key[AeadKeyBytes]);
void EndpointRecordsEnd(SocketEndpoint& endpoint);
bool EndpointSeals(const SocketEndpoint& endpoint);
bool EndpointOpens(const SocketEndpoint& endpoint);
// sendLength, or sealed bytes still on their way.
inline bool EndpointHasBytesToSend(const SocketEndpoint& endpoint) {
  return endpoint.sendLength != 0 ||
         (endpoint.records && endpoint.records->sealedOffset < endpoint.records->sealedLength);
}

// The window thread's send of what waits: seals a batch from the front of sendBuffer when no
// sealed bytes wait, then hands sealed bytes to the socket. As send(): the bytes the socket
// took, or SOCKET_ERROR with the error in WSAGetLastError.
int EndpointSendSealed(SocketEndpoint& endpoint);
// Opens `length` bytes that came from the socket into receiveBuffer behind receiveLength
// (which has room for length + RecordMostBytes more); the error of a record that fails, or 0.
uint32_t EndpointOpenReceived(SocketEndpoint& endpoint, const uint8_t* bytes, uint32_t length);
// Bytes of records that came before the opener started (behind the line that switched):
// opened into receiveBuffer and announced as a read; the error of a record that fails, or 0.
uint32_t EndpointOpenAhead(SocketEndpoint& endpoint, const uint8_t* bytes, uint32_t length);
// The stream ended: the error when it ended inside a record, or 0.
uint32_t EndpointOpenerAtEnd(SocketEndpoint& endpoint);

// A worker's receive on the lent socket: at most `want` bytes of text into `out`, which holds
// want + RecordMostBytes (records are opened straight into it); text beyond `want` is kept for
// later calls and the window thread.
// As recv(): the bytes given, 0 for the peer's close between records, SOCKET_ERROR with the
// error (WSAEWOULDBLOCK while only part of a record came).
int EndpointWorkerReceive(SocketEndpoint& endpoint, SOCKET socket, uint8_t* out, uint32_t want);
// Text or bytes the worker took from the socket that are not yet given out.
bool EndpointWorkerHasMore(const SocketEndpoint& endpoint);

// A worker's sealing of a file's chunks ahead of the socket: it takes the sealer, whose
// counter goes on from the window thread's, and gives back the counter behind the last record
// it began to send. Records it sealed and never began to send are dropped unsent, so the
// records that follow take their numbers: no number goes to the peer twice.
RecordSealer EndpointWorkerSealer(SocketEndpoint& endpoint);
void EndpointWorkerSealerBack(SocketEndpoint& endpoint, uint64_t counter);

// A worker's send of one chunk's records on the lent socket: sealed bytes the window thread
// left go first. The chunk is begun (its text counted as handed) once nothing of the window
// thread's waits and no stop is asked; a stop after that keeps the chunk's rest for the window
// thread, so the stream stays whole.
enum WorkerSendOutcome { WorkerSendWhole, WorkerSendStopped, WorkerSendFailed };
struct WorkerSendJob {
  SOCKET socket;
  const uint8_t* records;   // the chunk, sealed
  uint32_t recordsLength;
  uint32_t length;          // the text they hold
  bool (*stopRequested)();
  void (*handed)(uint32_t count);   // text committed
  void (*awaitWritable)(SOCKET socket);
  bool begun;
  uint32_t error;
};
WorkerSendOutcome EndpointWorkerSendSealed(SocketEndpoint& endpoint, WorkerSendJob& job);
