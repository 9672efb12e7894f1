// The sending worker: threads kept for the connection that read the file being sent and hand
// it to the DataChannel's socket while its data flows, reporting to the window thread by
// messages.
#pragma once
#include <cstdint>

enum SendWorkerOutcome : int {
  SendWorkerRunning = 0,
  SendWorkerComplete,      // every byte to read was handed to the socket
  SendWorkerReadFailed,    // a chunk could not be read whole; none of it was sent
  SendWorkerSocketFailed,
  SendWorkerStopped,
};

// Whom the worker's reports reach on the window thread: its progress, its end (outcome and
// error), and what a worker that had ended by itself was found to have done when stopped.
struct SendWorkerListener {
  void (*progressed)();
  void (*finished)(int outcome, uint32_t error);
  void (*endedBeforeStop)(int outcome);
};
void SendWorkerReportTo(const SendWorkerListener& listener);

// At or below this many bytes to read, the DataChannel's buffer sends a file for less than
// handing it to the worker and taking it back (measured under Wine between two VOKs that
// pipeline their round trips: 1 MiB files take 7.3 ms each from the buffer, 10 ms through
// the worker); a large file's stream is the worker's.
constexpr uint64_t SendWorkerLeastBytes = 4194304;

// Starts the worker for Sender's open file and its BytesToRead; false when it could not
// start (the window thread then sends through the DataChannel's buffer itself).
bool SendWorkerStart();
bool SendWorkerActive();
// Stops the worker and waits until it is parked; Sender.BytesToRead then counts exactly the
// bytes not handed to the socket.
void SendWorkerStop();
// Stops the worker and ends its parked threads (the DataChannel's reset calls it).
void SendWorkerEnd();
// Brings Sender.BytesToRead and the speed history up to what the running worker has sent.
void SendWorkerCatchUp();
