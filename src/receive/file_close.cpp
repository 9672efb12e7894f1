// Closing the file being received: the worker writing it stops first.
#include "receive/receive_state.h"
#include "receive/receive_worker.h"

void ReceiveFileClose() {
  ReceiveWorkerStop();
  if (Receiver.ReceiveFile != INVALID_HANDLE_VALUE && Receiver.ReceiveFile != nullptr)
    CloseHandle(Receiver.ReceiveFile);
  Receiver.ReceiveFile = INVALID_HANDLE_VALUE;
}
