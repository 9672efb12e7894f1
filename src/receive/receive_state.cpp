// The one ReceiveState record and its reset.
#include "receive/receive_state.h"
#include <cstring>

ReceiveStateRecord Receiver = {{0}, {0}, 0, 0, 0, 0, 0, 0, 0, 0, 0, INVALID_HANDLE_VALUE, {}, {}};

void ReceiveStateClear() {
  memset(&Receiver, 0, sizeof Receiver);
  Receiver.ReceiveFile = INVALID_HANDLE_VALUE;
}

void ReceiveFileClose() {
  if (Receiver.ReceiveFile != INVALID_HANDLE_VALUE && Receiver.ReceiveFile != nullptr)
    CloseHandle(Receiver.ReceiveFile);
  Receiver.ReceiveFile = INVALID_HANDLE_VALUE;
}
