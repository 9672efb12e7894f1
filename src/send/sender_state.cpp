// The one SenderState record and its reset.
#include "send/sender_state.h"
#include <cstring>

SenderStateRecord Sender;

void SenderStateClear() {
  std::memset(&Sender, 0, sizeof Sender);
  Sender.SendFile = INVALID_HANDLE_VALUE;
}
