// The one ReceiveState record and its reset.
#include "receive/receive_state.h"
#include <cstring>

// Keeps the receiver's one record and a single saved copy of ReceivePath, so a hold must be
// restored before the next hold.
static char HeldPath[1024];
static bool PathHeld;

ReceiveStateRecord Receiver = {{0}, {0}, 0, 0, 0, 0, 0, 0, 0, 0, INVALID_HANDLE_VALUE, {}, 0, 0, 0, 0, {0}, 0};

void ReceiveStateClear() {
  memset(&Receiver, 0, sizeof Receiver);
  Receiver.ReceiveFile = INVALID_HANDLE_VALUE;
}

void ReceivePathHold() {
  PathHeld = Receiver.ReceiveFile != INVALID_HANDLE_VALUE && Receiver.ReceiveFile != nullptr;
  if (PathHeld) memcpy(HeldPath, Receiver.ReceivePath, sizeof HeldPath);
}

// If no file was open at the hold, the newly resolved path stays in place.
void ReceivePathRestore() {
  if (PathHeld) memcpy(Receiver.ReceivePath, HeldPath, sizeof HeldPath);
  PathHeld = false;
}

bool ReceiveFileIsOpen() { return Receiver.ReceiveFile != INVALID_HANDLE_VALUE && Receiver.ReceiveFile != nullptr; }
