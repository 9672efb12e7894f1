// The receiving worker thread: blocks of up to 1 MiB from the DataChannel straight into the
// file, BaseTime stamped after each, never past the announced size or the ABORT AT offset.
// The window thread starts it, is told of progress and of the end by posted messages, and
// stops it (a request looked at between blocks and at least every StopLook ms) and waits.
#include "receive/receive_worker.h"
#include "receive/data_reception.h"
#include "receive/receive_state.h"
#include "app/app_state.h"
#include "net/socket_endpoint.h"
#include <atomic>
#include <cstdlib>

constexpr uint32_t BlockSize = 1048576;
constexpr unsigned StopLook = 20;
constexpr DWORD ProgressPeriod = 100;
constexpr uint64_t NoStop = UINT64_MAX;

struct ReceiveWorkerRecord {
  // Set by the window thread before the thread starts, read-only while it runs.
  HANDLE thread;
  SOCKET socket;
  HANDLE file;
  FILETIME baseTime;
  uint64_t size;
  LPARAM generation;
  char* buffer;
  uint32_t error;
  uint64_t folded;  // the window thread's: the part of received already counted
  std::atomic<uint64_t> received;
  std::atomic<uint64_t> stopAt;
  std::atomic<bool> stopRequested;
  std::atomic<bool> progressWaiting;
  std::atomic<int> outcome;
};
static ReceiveWorkerRecord Worker;

static bool BytesWaitBehind() {
  char byte;
  return recv(Worker.socket, &byte, 1, MSG_PEEK) > 0;
}

static void TakeProgress(LPARAM generation);

static void ReportProgress(DWORD& lastReport) {
  DWORD now = GetTickCount();
  if (now - lastReport < ProgressPeriod || Worker.progressWaiting.exchange(true)) return;
  lastReport = now;
  PostWorkerReport(TakeProgress, Worker.generation);
}

static ReceiveWorkerOutcome Run() {
  DWORD lastReport = GetTickCount();
  for (;;) {
    if (Worker.stopRequested.load()) return ReceiveWorkerStopped;
    uint64_t got = Worker.received.load();
    uint64_t stopAt = Worker.stopAt.load();
    if (got >= Worker.size) return BytesWaitBehind() ? ReceiveWorkerOverrun : ReceiveWorkerComplete;
    if (got == stopAt) return ReceiveWorkerAbortReached;
    uint64_t want = Worker.size - got;
    if (stopAt > got && stopAt - got < want) want = stopAt - got;
    if (want > BlockSize) want = BlockSize;
    int received = recv(Worker.socket, Worker.buffer, int(want), 0);
    if (received == SOCKET_ERROR) {
      int error = WSAGetLastError();
      if (error == WSAEWOULDBLOCK) {
        WaitForSocket(Worker.socket, false, StopLook);
        continue;
      }
      Worker.error = uint32_t(error);
      return ReceiveWorkerSocketFailed;
    }
    if (received == 0) return ReceiveWorkerPeerClosed;
    DWORD written = 0;
    bool ok = WriteFile(Worker.file, Worker.buffer, DWORD(received), &written, nullptr) &&
              written == DWORD(received);
    // The partial file keeps BaseTime, also after a write that failed part-way.
    SetFileTime(Worker.file, nullptr, nullptr, &Worker.baseTime);
    Worker.received.fetch_add(uint64_t(received));
    if (!ok) return ReceiveWorkerWriteFailed;
    ReportProgress(lastReport);
  }
}

static DWORD WINAPI ReceiveWorkerMain(void*) {
  ReceiveWorkerOutcome outcome = Run();
  Worker.outcome.store(outcome);
  PostWorkerReport(
      [](LPARAM generation) {
        if (!Worker.thread || generation != Worker.generation) return;
        ReceiveWorkerStop();
        ReceiveWorkerFinished(Worker.outcome.load(), Worker.error);
      },
      Worker.generation);
  return 0;
}

// What the worker moved since the last look reaches ReceivedBytes and the speed history.
static void Fold() {
  uint64_t got = Worker.received.load();
  DataChannel.speedHistory.bytesReceivedThisSecond += uint32_t(got - Worker.folded);
  Worker.folded = got;
  Receiver.ReceivedBytes = got;
}

static void TakeProgress(LPARAM generation) {
  Worker.progressWaiting.store(false);
  if (!Worker.thread || generation != Worker.generation) return;
  Fold();
  ReceiveWorkerProgressed();
}

bool ReceiveWorkerActive() { return Worker.thread != nullptr; }

void ReceiveWorkerStopAt(uint64_t offset) { Worker.stopAt.store(offset); }

void ReceiveWorkerStop() {
  if (!Worker.thread) return;
  Worker.stopRequested.store(true);
  WaitForSingleObject(Worker.thread, INFINITE);
  CloseHandle(Worker.thread);
  Worker.thread = nullptr;
  Fold();
  EndpointTakeBack(DataChannel, LentReading);
}

bool ReceiveWorkerStart() {
  if (Worker.thread) return true;
  if (!Worker.buffer) Worker.buffer = static_cast<char*>(malloc(BlockSize));
  if (!Worker.buffer) return false;
  Worker.socket = DataChannel.socket;
  Worker.file = Receiver.ReceiveFile;
  Worker.baseTime = App.BaseTime;
  Worker.size = Receiver.ReceiveSize;
  Worker.error = 0;
  Worker.folded = Receiver.ReceivedBytes;
  Worker.received.store(Receiver.ReceivedBytes);
  Worker.stopAt.store(Receiver.AbortPending ? Receiver.AbortAt : NoStop);
  Worker.stopRequested.store(false);
  Worker.outcome.store(ReceiveWorkerRunning);
  ++Worker.generation;
  EndpointLend(DataChannel, LentReading, ReceiveWorkerStop);
  Worker.thread = CreateThread(nullptr, 0, ReceiveWorkerMain, nullptr, 0, nullptr);
  if (!Worker.thread) {
    EndpointTakeBack(DataChannel, LentReading);
    return false;
  }
  return true;
}
