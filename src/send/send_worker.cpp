// The sending worker threads: chunks of 1 MiB read from the file by one thread, two ahead
// at most, and handed to the socket by the other until all are sent. Both are started by the
// first file that needs them and kept for the connection, parked between files; the reset of
// the DataChannel ends them. The window thread hands each file to them, is told of progress
// and of the end by posted messages, and stops them (a request looked at between sends and
// at least every StopLook ms) and waits until they are parked again; the bytes handed to the
// socket are counted exactly, for ABORT AT.
#include "send/send_worker.h"
#include "send/sender_state.h"
#include "net/endpoint_records.h"
#include "net/socket_endpoint.h"
#include "net/worker_parking.h"
#include "net/worker_reports.h"
#include "ground/buffer_hand_over.h"
#include <atomic>
#include <cstdlib>
#include <initializer_list>

constexpr uint32_t ChunkSize = 1048576;
// A chunk of text, or its records sealed in place.
static const uint32_t ChunkBytes = uint32_t(RecordSealedSize(ChunkSize));
constexpr unsigned StopLook = 20;

struct SendWorkerRecord {
  // The threads and their events, kept from the first file to the DataChannel's reset.
  HANDLE thread;
  HANDLE reader;
  WorkerParking parking;  // the sending thread's; parked, the reader is done with the file too
  HANDLE readHanded;      // the sending thread has handed the file on to the reader
  HANDLE readerParked;    // the reader is done with the file
  BufferHandOver chunks;  // the reader fills the two buffers, the sending thread empties them
  char* buffers[2];       // ChunkBytes each: room for a chunk's records
  bool readerQuits;       // with readHanded: the reader ends
  bool running;         // the window thread's: a file is handed and not yet taken back
  // Set by the window thread before it hands a file, read-only while the file runs.
  SOCKET socket;
  bool sealed;          // the DataChannel carries the trusted link's records
  RecordSealer sealer;  // the reader's while the file runs: it seals each chunk it read
  uint32_t recordsLengths[2];
  uint64_t endCounters[2];      // the sealer's counter behind each chunk's records
  uint64_t committedCounter;    // the sending thread's: behind the last chunk it began
  HANDLE file;
  uint64_t toSend;
  uint32_t lengths[2];  // 0: the chunk could not be read whole
  uint32_t error;
  uint64_t folded;  // the window thread's: the part of sent already counted
  std::atomic<uint64_t> sent;
  std::atomic<bool> stopRequested;
  std::atomic<int> outcome;
  WorkerReports reports;
};
static SendWorkerRecord Worker;

// Hands one chunk to the socket; Running while it went whole.
static SendWorkerOutcome SendChunk(const char* buffer, uint32_t chunk, DWORD& lastReport) {
  uint32_t offset = 0;
  while (offset < chunk) {
    if (Worker.stopRequested.load()) return SendWorkerStopped;
    int sent = send(Worker.socket, buffer + offset, int(chunk - offset), 0);
    if (sent == SOCKET_ERROR) {
      int error = WSAGetLastError();
      if (error == WSAEWOULDBLOCK) {
        WaitForSocket(Worker.socket, true, StopLook);
        continue;
      }
      Worker.error = uint32_t(error);
      return SendWorkerSocketFailed;
    }
    offset += uint32_t(sent);
    Worker.sent.fetch_add(uint64_t(sent));
    WorkerReportProgress(Worker.reports, lastReport);
  }
  return SendWorkerRunning;
}

// The trusted link's records: the reader sealed the chunk; it counts as handed once begun, and
// a stop after that leaves what the socket has not taken to the window thread, so no record
// is cut.
static SendWorkerOutcome SendSealedChunk(int index, DWORD& lastReport) {
  WorkerSendJob job = {};
  job.socket = Worker.socket;
  job.records = reinterpret_cast<const uint8_t*>(Worker.buffers[index]);
  job.recordsLength = Worker.recordsLengths[index];
  job.length = Worker.lengths[index];
  job.stopRequested = [] { return Worker.stopRequested.load(); };
  job.handed = [](uint32_t count) { Worker.sent.fetch_add(count); };
  job.awaitWritable = [](SOCKET socket) { WaitForSocket(socket, true, StopLook); };
  WorkerSendOutcome outcome = EndpointWorkerSendSealed(DataChannel, job);
  if (job.begun) Worker.committedCounter = Worker.endCounters[index];
  WorkerReportProgress(Worker.reports, lastReport);
  if (outcome == WorkerSendStopped) return SendWorkerStopped;
  if (outcome == WorkerSendFailed) {
    Worker.error = job.error;
    return SendWorkerSocketFailed;
  }
  return SendWorkerRunning;
}

// Seals the chunk read into the buffer in place, ahead of its send; false when it cannot.
static bool SealChunk(int index, uint32_t chunk) {
  size_t written = 0;
  if (RecordSealInPlace(&Worker.sealer, reinterpret_cast<uint8_t*>(Worker.buffers[index]), chunk, ChunkBytes,
                        &written) != RecordGood)
    return false;
  Worker.recordsLengths[index] = uint32_t(written);
  Worker.endCounters[index] = Worker.sealer.counter;
  return true;
}

static void ReadFileChunks() {
  uint64_t left = Worker.toSend;
  int next = 0;
  while (left != 0) {
    if (!HandOverAwaitFree(Worker.chunks) || Worker.stopRequested.load()) return;
    uint32_t chunk = left < ChunkSize ? uint32_t(left) : ChunkSize;
    DWORD read = 0;
    bool whole = ReadFile(Worker.file, Worker.buffers[next], chunk, &read, nullptr) && read == chunk &&
                 (!Worker.sealed || SealChunk(next, chunk));
    Worker.lengths[next] = whole ? chunk : 0;
    next ^= 1;
    left -= chunk;
    HandOverFilled(Worker.chunks);
    if (!whole) return;
  }
}

static DWORD WINAPI ReaderMain(void*) {
  for (;;) {
    WaitForSingleObject(Worker.readHanded, INFINITE);
    if (Worker.readerQuits) return 0;
    ReadFileChunks();
    SetEvent(Worker.readerParked);
  }
}

static SendWorkerOutcome SendChunks() {
  DWORD lastReport = GetTickCount();
  int next = 0;
  for (;;) {
    if (Worker.stopRequested.load()) return SendWorkerStopped;
    if (Worker.sent.load() == Worker.toSend) return SendWorkerComplete;
    if (!HandOverAwaitFilled(Worker.chunks, StopLook)) continue;
    uint32_t length = Worker.lengths[next];
    if (length == 0) return SendWorkerReadFailed;
    SendWorkerOutcome outcome = Worker.sealed ? SendSealedChunk(next, lastReport)
                                              : SendChunk(Worker.buffers[next], length, lastReport);
    if (outcome != SendWorkerRunning) return outcome;
    next ^= 1;
    HandOverEmptied(Worker.chunks);
  }
}

// The reader is done with the file with the sending thread: it is told to stop and woken if
// it waits for a free chunk.
static int Run() {
  SetEvent(Worker.readHanded);
  SendWorkerOutcome outcome = SendChunks();
  bool stopped = Worker.stopRequested.exchange(true);
  HandOverStop(Worker.chunks);
  WaitForSingleObject(Worker.readerParked, INFINITE);
  return stopped ? SendWorkerStopped : outcome;
}

static SendWorkerListener Listener;

void SendWorkerReportTo(const SendWorkerListener& listener) { Listener = listener; }

// The reader ends with the sending thread.
static DWORD WINAPI SendWorkerMain(void*) {
  WorkerServeFiles(Worker.parking, Worker.reports, Worker.outcome, Run);
  Worker.readerQuits = true;
  SetEvent(Worker.readHanded);
  return 0;
}

// What the worker handed over since the last look leaves BytesToRead for the speed history.
static void Fold() {
  uint64_t sent = Worker.sent.load();
  DataChannel.speedHistory.bytesSentThisSecond += uint32_t(sent - Worker.folded);
  Worker.folded = sent;
  Sender.BytesToRead = Worker.toSend - sent;
}

static void TakeProgress() {
  Fold();
  Listener.progressed();
}

bool SendWorkerActive() { return Worker.running; }

// Waits until the threads are parked and takes the DataChannel's writes back; returns how the
// file ended (Stopped when it was still running). Its end report, if one is on its way, is
// dropped.
static int Join() {
  Worker.stopRequested.store(true);
  WorkerAwaitParked(Worker.parking);
  // Both threads are parked and touch no buffer until the next start: the 2 MiB go back, so
  // that a tree of small files sent after one large file does not keep them.
  for (char*& buffer : Worker.buffers) {
    free(buffer);
    buffer = nullptr;
  }
  // Chunks sealed and never begun are dropped: the window thread's records go on behind the
  // last one begun.
  if (Worker.sealed) EndpointWorkerSealerBack(DataChannel, Worker.committedCounter);
  Worker.running = false;
  WorkerReportsEnd(Worker.reports);
  Fold();
  EndpointTakeBack(DataChannel, LentWriting);
  return Worker.outcome.exchange(SendWorkerRunning);
}

static void TakeEnd() {
  if (!Worker.running) return;
  int outcome = Join();
  Listener.finished(outcome, Worker.error);
}

// The worker may have ended by itself a moment before, its report still in the queue: a read
// that failed is reported here, not lost with the report.
void SendWorkerStop() {
  if (!Worker.running) return;
  int outcome = Join();
  Listener.endedBeforeStop(outcome);
}

void SendWorkerCatchUp() {
  if (Worker.running) Fold();
}

static void EndThread(HANDLE& thread) {
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  thread = nullptr;
}

// Ends the parked threads (a file still running is stopped first, as any reset does).
void SendWorkerEnd() {
  SendWorkerStop();
  if (!Worker.thread) return;
  WorkerQuit(Worker.parking, Worker.thread);
  EndThread(Worker.reader);
  Worker.readerQuits = false;
}

static bool CreateOnce(HANDLE& event) {
  if (!event) event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  return event != nullptr;
}

// The threads, parked; their events stay from one connection to the next.
static bool StartThreads() {
  if (Worker.thread) return true;
  bool ready = WorkerParkingPrepare(Worker.parking);
  for (HANDLE* event : {&Worker.readHanded, &Worker.readerParked})
    ready = ready && CreateOnce(*event) && ResetEvent(*event);
  if (!ready) return false;
  Worker.reader = CreateThread(nullptr, 0, ReaderMain, nullptr, 0, nullptr);
  if (!Worker.reader) return false;
  Worker.thread = CreateThread(nullptr, 0, SendWorkerMain, nullptr, 0, nullptr);
  if (!Worker.thread) {
    Worker.readerQuits = true;
    SetEvent(Worker.readHanded);
    EndThread(Worker.reader);
    Worker.readerQuits = false;
    return false;
  }
  return true;
}

// A file's two chunks, taken for the file and given back when it ends (Join).
static bool BuffersReady() {
  for (char*& buffer : Worker.buffers)
    if (!buffer) buffer = static_cast<char*>(malloc(ChunkBytes));
  return Worker.buffers[0] && Worker.buffers[1];
}

bool SendWorkerStart() {
  if (Worker.running) return true;
  // Without a listener (start-up registers it) nobody would take the worker's reports.
  if (!Listener.finished || !StartThreads() || !BuffersReady()) return false;
  // up: the reset of the DataChannel, at the connection's end, ends the threads here.
  EndpointOnReset(DataChannel, SendWorkerEnd);
  // Both threads are parked: what the last file left goes, both chunks are free.
  HandOverReset(Worker.chunks, 2);
  Worker.socket = DataChannel.socket;
  Worker.sealed = EndpointSeals(DataChannel);
  if (Worker.sealed) {
    Worker.sealer = EndpointWorkerSealer(DataChannel);
    Worker.committedCounter = Worker.sealer.counter;
  }
  Worker.file = Sender.SendFile;
  Worker.toSend = Sender.BytesToRead;
  Worker.error = 0;
  Worker.folded = 0;
  Worker.sent.store(0);
  Worker.stopRequested.store(false);
  Worker.outcome.store(SendWorkerRunning);
  // up: the window thread takes the worker's posted reports here, and its lent writes back.
  Worker.reports.onProgress = TakeProgress;
  Worker.reports.onEnd = TakeEnd;
  WorkerReportsBegin(Worker.reports);
  EndpointLend(DataChannel, LentWriting, SendWorkerStop);
  Worker.running = true;
  WorkerHandFile(Worker.parking);
  return true;
}
