// The receiving worker threads: blocks of up to 1 MiB from the DataChannel, written to the
// file by a second thread while the next block is taken (BaseTime stamped after each write),
// never past the announced size or the ABORT AT offset. Both threads are started by the first
// file that needs them and kept for the connection, parked between files; the reset of the
// DataChannel ends them. The window thread hands each file to them, is told of progress and
// of the end by posted messages, and stops them (a request looked at between blocks and at
// least every StopLook ms) and waits until they are parked again; a block taken is always
// written or, after a failed write, counted as discarded, so ReceivedBytes stays exact.
#include "receive/receive_worker.h"
#include "receive/receive_state.h"
#include "ground/app_state.h"
#include "net/endpoint_records.h"
#include "net/socket_endpoint.h"
#include "net/worker_parking.h"
#include "net/worker_reports.h"
#include "ground/buffer_hand_over.h"
#include <atomic>
#include <cstdlib>

constexpr uint32_t BlockSize = 1048576;
constexpr unsigned StopLook = 20;
constexpr uint64_t NoStop = UINT64_MAX;

struct ReceiveWorkerRecord {
  // The threads and their events, kept from the first file to the DataChannel's reset.
  HANDLE thread;
  HANDLE writer;
  WorkerParking parking;  // the reading thread's; parked, the writer is done with its blocks
  // One block at a time goes to the writer, while the next is taken into the other buffer.
  BufferHandOver blocks;
  char* buffers[2];
  bool running;        // the window thread's: a file is handed and not yet taken back
  // Set by the window thread before it hands a file, read-only while the file runs.
  SOCKET socket;
  bool opened;          // the DataChannel carries the trusted link's records
  HANDLE file;
  FILETIME baseTime;
  uint64_t size;
  uint32_t error;
  uint64_t folded;  // the window thread's: the part of received already counted
  // The block handed to the writer.
  char* block;
  uint32_t blockLength;
  std::atomic<bool> writeFailed;
  std::atomic<uint64_t> received;  // written, or discarded after a failed write
  std::atomic<uint64_t> stopAt;
  std::atomic<bool> stopRequested;
  std::atomic<int> outcome;
  WorkerReports reports;
};
static ReceiveWorkerRecord Worker;

static bool BytesWaitBehind() {
  char byte;
  if (Worker.opened && EndpointWorkerHasMore(DataChannel)) return true;
  return recv(Worker.socket, &byte, 1, MSG_PEEK) > 0;
}

// The trusted link's records are opened on the way; text beyond `want` waits for the next
// file or the window thread.
static int Receive(char* buffer, uint64_t want) {
  if (!Worker.opened) return recv(Worker.socket, buffer, int(want), 0);
  return EndpointWorkerReceive(DataChannel, Worker.socket, reinterpret_cast<uint8_t*>(buffer), uint32_t(want));
}

// Ends when the hand-over is stopped, at the connection's end.
static DWORD WINAPI WriterMain(void*) {
  while (HandOverAwaitFilled(Worker.blocks, INFINITE)) {
    uint32_t length = Worker.blockLength;
    if (!Worker.writeFailed.load()) {
      DWORD written = 0;
      bool ok = WriteFile(Worker.file, Worker.block, length, &written, nullptr) && written == length;
      // The partial file keeps BaseTime, also after a write that failed part-way.
      SetFileTime(Worker.file, nullptr, nullptr, &Worker.baseTime);
      if (!ok) Worker.writeFailed.store(true);
    }
    Worker.received.fetch_add(length);
    HandOverEmptied(Worker.blocks);
  }
  return 0;
}

// Waits until the writer has finished the block it holds.
static void WaitForWriter() { HandOverAwaitAllFree(Worker.blocks); }

static void HandToWriter(char* block, uint32_t length) {
  HandOverAwaitFree(Worker.blocks);
  Worker.block = block;
  Worker.blockLength = length;
  HandOverFilled(Worker.blocks);
}

static ReceiveWorkerOutcome Take() {
  DWORD lastReport = GetTickCount();
  uint64_t taken = Worker.received.load();
  int next = 0;
  for (;;) {
    if (Worker.writeFailed.load()) return ReceiveWorkerWriteFailed;
    if (Worker.stopRequested.load()) return ReceiveWorkerStopped;
    uint64_t stopAt = Worker.stopAt.load();
    if (taken >= Worker.size) {
      WaitForWriter();
      if (Worker.writeFailed.load()) return ReceiveWorkerWriteFailed;
      return BytesWaitBehind() ? ReceiveWorkerOverrun : ReceiveWorkerComplete;
    }
    if (taken == stopAt) return ReceiveWorkerAbortReached;
    uint64_t want = Worker.size - taken;
    if (stopAt > taken && stopAt - taken < want) want = stopAt - taken;
    if (want > BlockSize) want = BlockSize;
    int received = Receive(Worker.buffers[next], want);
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
    HandToWriter(Worker.buffers[next], uint32_t(received));
    next ^= 1;
    taken += uint64_t(received);
    WorkerReportProgress(Worker.reports, lastReport);
  }
}

// Every block taken is written (or counted as discarded) before the outcome is told.
static int Run() {
  ReceiveWorkerOutcome outcome = Take();
  WaitForWriter();
  if (outcome != ReceiveWorkerStopped && Worker.writeFailed.load()) return ReceiveWorkerWriteFailed;
  return outcome;
}

static ReceiveWorkerListener Listener;

void ReceiveWorkerReportTo(const ReceiveWorkerListener& listener) { Listener = listener; }

static DWORD WINAPI ReceiveWorkerMain(void*) {
  WorkerServeFiles(Worker.parking, Worker.reports, Worker.outcome, Run);
  HandOverStop(Worker.blocks);
  return 0;
}

// What the worker moved since the last look reaches ReceivedBytes and the speed history.
static void Fold() {
  uint64_t got = Worker.received.load();
  DataChannel.speedHistory.bytesReceivedThisSecond += uint32_t(got - Worker.folded);
  Worker.folded = got;
  Receiver.ReceivedBytes = got;
}

static void TakeProgress() {
  Fold();
  Listener.progressed();
}

// Waits until the threads are parked and takes the DataChannel's reads back; returns how the
// file ended (Stopped when it was still running). Its end report, if one is on its way, is
// dropped.
static int Join() {
  Worker.stopRequested.store(true);
  WorkerAwaitParked(Worker.parking);
  Worker.running = false;
  WorkerReportsEnd(Worker.reports);
  Fold();
  EndpointTakeBack(DataChannel, LentReading);
  return Worker.outcome.exchange(ReceiveWorkerRunning);
}

static void TakeEnd() {
  if (!Worker.running) return;
  int outcome = Join();
  Listener.finished(outcome, Worker.error);
}

bool ReceiveWorkerActive() { return Worker.running; }

void ReceiveWorkerCatchUp() {
  if (Worker.running) Fold();
}

void ReceiveWorkerStopAt(uint64_t offset) { Worker.stopAt.store(offset); }

// The worker may have ended by itself a moment before, its report still in the queue: what it
// found (the file complete, a write failed) is acted on here, not lost with the report.
void ReceiveWorkerStop() {
  if (!Worker.running) return;
  int outcome = Join();
  Listener.endedBeforeStop(outcome);
}

// Ends the parked threads (a file still running is stopped first, as any reset does).
void ReceiveWorkerEnd() {
  ReceiveWorkerStop();
  if (!Worker.thread) return;
  WorkerQuit(Worker.parking, Worker.thread);
  WaitForSingleObject(Worker.writer, INFINITE);
  CloseHandle(Worker.writer);
  Worker.writer = nullptr;
}

// The threads, parked; their events and buffers stay from one connection to the next.
static bool StartThreads() {
  if (Worker.thread) return true;
  for (char*& buffer : Worker.buffers)
    // The trusted link's records are opened straight into a block: one record's end more.
    if (!buffer) buffer = static_cast<char*>(malloc(BlockSize + RecordMostBytes));
  if (!Worker.buffers[0] || !Worker.buffers[1] || !WorkerParkingPrepare(Worker.parking))
    return false;
  HandOverReset(Worker.blocks, 1);
  Worker.writer = CreateThread(nullptr, 0, WriterMain, nullptr, 0, nullptr);
  if (!Worker.writer) return false;
  Worker.thread = CreateThread(nullptr, 0, ReceiveWorkerMain, nullptr, 0, nullptr);
  if (!Worker.thread) {
    HandOverStop(Worker.blocks);
    WaitForSingleObject(Worker.writer, INFINITE);
    CloseHandle(Worker.writer);
    Worker.writer = nullptr;
    return false;
  }
  return true;
}

bool ReceiveWorkerStart() {
  if (Worker.running) return true;
  // Without a listener (start-up registers it) nobody would take the worker's reports.
  if (!Listener.finished || !StartThreads()) return false;
  // up: the reset of the DataChannel, at the connection's end, ends the threads here.
  EndpointOnReset(DataChannel, ReceiveWorkerEnd);
  Worker.socket = DataChannel.socket;
  Worker.opened = EndpointOpens(DataChannel);
  Worker.file = Receiver.ReceiveFile;
  Worker.baseTime = App.BaseTime;
  Worker.size = Receiver.ReceiveSize;
  Worker.error = 0;
  Worker.folded = Receiver.ReceivedBytes;
  Worker.writeFailed.store(false);
  Worker.received.store(Receiver.ReceivedBytes);
  Worker.stopAt.store(Receiver.AbortPending ? Receiver.AbortAt : NoStop);
  Worker.stopRequested.store(false);
  Worker.outcome.store(ReceiveWorkerRunning);
  // up: the window thread takes the worker's posted reports here, and its lent reads back.
  Worker.reports.onProgress = TakeProgress;
  Worker.reports.onEnd = TakeEnd;
  WorkerReportsBegin(Worker.reports);
  EndpointLend(DataChannel, LentReading, ReceiveWorkerStop);
  Worker.running = true;
  WorkerHandFile(Worker.parking);
  return true;
}
