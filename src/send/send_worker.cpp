// The sending worker threads: chunks of 1 MiB read from the file by one thread, two ahead
// at most, and handed to the socket by the other until all are sent. The window thread
// starts them, is told of progress and of the end by posted messages, and stops them (a
// request looked at between sends and at least every StopLook ms) and waits; the bytes
// handed to the socket are counted exactly, for ABORT AT.
#include "send/send_worker.h"
#include "send/sender_state.h"
#include "net/socket_endpoint.h"
#include "net/worker_reports.h"
#include <atomic>
#include <cstdlib>

constexpr uint32_t ChunkSize = 1048576;
constexpr unsigned StopLook = 20;

struct SendWorkerRecord {
  // Set by the window thread before the thread starts, read-only while it runs.
  HANDLE thread;
  HANDLE reader;
  HANDLE freeChunks;   // buffers the reader may fill
  HANDLE fullChunks;   // buffers read, in order, for the sending thread
  SOCKET socket;
  HANDLE file;
  uint64_t toSend;
  char* buffers[2];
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

static DWORD WINAPI ReaderMain(void*) {
  uint64_t left = Worker.toSend;
  int next = 0;
  while (left != 0) {
    WaitForSingleObject(Worker.freeChunks, INFINITE);
    if (Worker.stopRequested.load()) return 0;
    uint32_t chunk = left < ChunkSize ? uint32_t(left) : ChunkSize;
    DWORD read = 0;
    bool whole = ReadFile(Worker.file, Worker.buffers[next], chunk, &read, nullptr) && read == chunk;
    Worker.lengths[next] = whole ? chunk : 0;
    next ^= 1;
    left -= chunk;
    ReleaseSemaphore(Worker.fullChunks, 1, nullptr);
    if (!whole) return 0;
  }
  return 0;
}

static SendWorkerOutcome SendChunks() {
  DWORD lastReport = GetTickCount();
  int next = 0;
  for (;;) {
    if (Worker.stopRequested.load()) return SendWorkerStopped;
    if (Worker.sent.load() == Worker.toSend) return SendWorkerComplete;
    if (WaitForSingleObject(Worker.fullChunks, StopLook) != WAIT_OBJECT_0) continue;
    uint32_t length = Worker.lengths[next];
    if (length == 0) return SendWorkerReadFailed;
    SendWorkerOutcome outcome = SendChunk(Worker.buffers[next], length, lastReport);
    if (outcome != SendWorkerRunning) return outcome;
    next ^= 1;
    ReleaseSemaphore(Worker.freeChunks, 1, nullptr);
  }
}

// The reader ends with the sending thread: it is told to stop and woken if it waits.
static SendWorkerOutcome Run() {
  SendWorkerOutcome outcome = SendChunks();
  bool stopped = Worker.stopRequested.exchange(true);
  ReleaseSemaphore(Worker.freeChunks, 2, nullptr);
  WaitForSingleObject(Worker.reader, INFINITE);
  return stopped ? SendWorkerStopped : outcome;
}

static SendWorkerListener Listener;

void SendWorkerReportTo(const SendWorkerListener& listener) { Listener = listener; }

static DWORD WINAPI SendWorkerMain(void*) {
  SendWorkerOutcome outcome = Run();
  Worker.outcome.store(outcome);
  WorkerReportEnd(Worker.reports);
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

bool SendWorkerActive() { return Worker.thread != nullptr; }

static void CloseHandles() {
  for (HANDLE* handle : {&Worker.thread, &Worker.reader, &Worker.freeChunks, &Worker.fullChunks}) {
    if (*handle) CloseHandle(*handle);
    *handle = nullptr;
  }
}

// Waits for the threads and takes the DataChannel's writes back; returns how the worker ended
// (Stopped when it was still running). Its end report, if one is on its way, is dropped.
static int Join() {
  Worker.stopRequested.store(true);
  WaitForSingleObject(Worker.thread, INFINITE);
  CloseHandles();
  WorkerReportsEnd(Worker.reports);
  Fold();
  EndpointTakeBack(DataChannel, LentWriting);
  return Worker.outcome.exchange(SendWorkerRunning);
}

static void TakeEnd() {
  if (!Worker.thread) return;
  int outcome = Join();
  Listener.finished(outcome, Worker.error);
}

// The worker may have ended by itself a moment before, its report still in the queue: a read
// that failed is reported here, not lost with the report.
void SendWorkerStop() {
  if (!Worker.thread) return;
  int outcome = Join();
  Listener.endedBeforeStop(outcome);
}

void SendWorkerCatchUp() {
  if (Worker.thread) Fold();
}

static bool Prepare() {
  for (char*& buffer : Worker.buffers)
    if (!buffer) buffer = static_cast<char*>(malloc(ChunkSize));
  Worker.freeChunks = CreateSemaphoreA(nullptr, 2, 2, nullptr);
  Worker.fullChunks = CreateSemaphoreA(nullptr, 0, 2, nullptr);
  return Worker.buffers[0] && Worker.buffers[1] && Worker.freeChunks && Worker.fullChunks;
}

bool SendWorkerStart() {
  if (Worker.thread) return true;
  // Without a listener (start-up registers it) nobody would take the worker's reports.
  if (!Listener.finished) return false;
  Worker.socket = DataChannel.socket;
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
  if (Prepare()) Worker.reader = CreateThread(nullptr, 0, ReaderMain, nullptr, 0, nullptr);
  if (!Worker.reader) {
    CloseHandles();
    return false;
  }
  EndpointLend(DataChannel, LentWriting, SendWorkerStop);
  Worker.thread = CreateThread(nullptr, 0, SendWorkerMain, nullptr, 0, nullptr);
  if (!Worker.thread) {
    Worker.stopRequested.store(true);
    ReleaseSemaphore(Worker.freeChunks, 2, nullptr);
    WaitForSingleObject(Worker.reader, INFINITE);
    CloseHandles();
    EndpointTakeBack(DataChannel, LentWriting);
    return false;
  }
  return true;
}
