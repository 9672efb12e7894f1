// The current entry asked about once more, when an answer given ahead could not decide.
#include "send/send_steps.h"
#include "send/send_lines.h"
#include "send/sender_state.h"
#include "ground/app_state.h"

void DirAskAgain() {
  Sender.AnsweredAhead = 0;
  Sender.DirReply = -1;
  QueueDirLine();
  App.SendState = AwaitDirReply;
}
