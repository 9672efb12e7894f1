// Closing the file being received: the worker writing it, or the digest reading it, stops
// first.
#include "receive/receive_state.h"
#include "receive/receive_worker.h"
#include "digest/digest_job.h"

void ReceiveFileClose() {
  ReceiveWorkerStop();
  DigestStop(ReceiverDigest);
  if (Receiver.ReceiveFile != INVALID_HANDLE_VALUE && Receiver.ReceiveFile != nullptr)
    CloseHandle(Receiver.ReceiveFile);
  Receiver.ReceiveFile = INVALID_HANDLE_VALUE;
  Receiver.SenderCancelled = 0;
}
