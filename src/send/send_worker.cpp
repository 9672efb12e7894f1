// The sending worker thread: chunks of 1 MiB read from the file and handed to the socket
// until all are sent. The window thread starts it, is told of progress and of the end by
// posted messages, and stops it (a request looked at between sends and at least every
// StopLook ms) and waits; the bytes handed over are counted exactly, for ABORT AT.
#include "send/send_worker.h"
#include "send/sender_state.h"
#include "send/transmission.h"
#include "net/socket_endpoint.h"
#include <atomic>
#include <cstdlib>

constexpr uint32_t ChunkSize = 1048576;
constexpr unsigned StopLook = 20;
constexpr DWORD ProgressPeriod = 100;

struct SendWorkerRecord {
  // Set by the window thread before the thread starts, read-only while it runs.
  HANDLE thread;
  SOCKET socket;
  HANDLE file;
  uint64_t toSend;
  LPARAM generation;
  char* buffer;
  uint32_t error;
  uint64_t folded;  // the window thread's: the part of sent already counted
  std::atomic<uint64_t> sent;
  std::atomic<bool> stopRequested;
  std::atomic<bool> progressWaiting;
  std::atomic<int> outcome;
};
static SendWorkerRecord Worker;

static void TakeProgress(LPARAM generation);

static void ReportProgress(DWORD& lastReport) {
  DWORD now = GetTickCount();
  if (now - lastReport < ProgressPeriod || Worker.progressWaiting.exchange(true)) return;
  lastReport = now;
  PostWorkerReport(TakeProgress, Worker.generation);
}

// Hands one chunk to the socket; Running while it went whole.
static SendWorkerOutcome SendChunk(uint32_t chunk, DWORD& lastReport) {
  uint32_t offset = 0;
  while (offset < chunk) {
    if (Worker.stopRequested.load()) return SendWorkerStopped;
    int sent = send(Worker.socket, Worker.buffer + offset, int(chunk - offset), 0);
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
    ReportProgress(lastReport);
  }
  return SendWorkerRunning;
}

static SendWorkerOutcome Run() {
  DWORD lastReport = GetTickCount();
  for (;;) {
    if (Worker.stopRequested.load()) return SendWorkerStopped;
    uint64_t left = Worker.toSend - Worker.sent.load();
    if (left == 0) return SendWorkerComplete;
    uint32_t chunk = left < ChunkSize ? uint32_t(left) : ChunkSize;
    DWORD read = 0;
    if (!ReadFile(Worker.file, Worker.buffer, chunk, &read, nullptr) || read != chunk)
      return SendWorkerReadFailed;
    SendWorkerOutcome outcome = SendChunk(chunk, lastReport);
    if (outcome != SendWorkerRunning) return outcome;
  }
}

static DWORD WINAPI SendWorkerMain(void*) {
  SendWorkerOutcome outcome = Run();
  Worker.outcome.store(outcome);
  PostWorkerReport(
      [](LPARAM generation) {
        if (!Worker.thread || generation != Worker.generation) return;
        SendWorkerStop();
        SendWorkerFinished(Worker.outcome.load(), Worker.error);
      },
      Worker.generation);
  return 0;
}

// What the worker handed over since the last look leaves BytesToRead for the speed history.
static void Fold() {
  uint64_t sent = Worker.sent.load();
  DataChannel.speedHistory.bytesSentThisSecond += uint32_t(sent - Worker.folded);
  Worker.folded = sent;
  Sender.BytesToRead = Worker.toSend - sent;
}

static void TakeProgress(LPARAM generation) {
  Worker.progressWaiting.store(false);
  if (!Worker.thread || generation != Worker.generation) return;
  Fold();
  SendWorkerProgressed();
}

bool SendWorkerActive() { return Worker.thread != nullptr; }

void SendWorkerStop() {
  if (!Worker.thread) return;
  Worker.stopRequested.store(true);
  WaitForSingleObject(Worker.thread, INFINITE);
  CloseHandle(Worker.thread);
  Worker.thread = nullptr;
  Fold();
  EndpointTakeBack(DataChannel, LentWriting);
}

bool SendWorkerStart() {
  if (Worker.thread) return true;
  if (!Worker.buffer) Worker.buffer = static_cast<char*>(malloc(ChunkSize));
  if (!Worker.buffer) return false;
  Worker.socket = DataChannel.socket;
  Worker.file = Sender.SendFile;
  Worker.toSend = Sender.BytesToRead;
  Worker.error = 0;
  Worker.folded = 0;
  Worker.sent.store(0);
  Worker.stopRequested.store(false);
  Worker.outcome.store(SendWorkerRunning);
  ++Worker.generation;
  EndpointLend(DataChannel, LentWriting, SendWorkerStop);
  Worker.thread = CreateThread(nullptr, 0, SendWorkerMain, nullptr, 0, nullptr);
  if (!Worker.thread) {
    EndpointTakeBack(DataChannel, LentWriting);
    return false;
  }
  return true;
}
