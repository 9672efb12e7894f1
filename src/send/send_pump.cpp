// SendPump: one step of the sender's state machine per call, chosen by SendState. Safe to
// call at any moment and any number of times: every step only acts on slots that have left
// their waiting value.
#include "send/send_pump.h"
#include "send/send_steps.h"
#include "send/transmission.h"
#include "app/app_state.h"

void SendPump() {
  switch (App.SendState) {
    case SendIdle: TakeNextEntryStep(); break;
    case AwaitDirReply: DirReplyStep(); break;
    case AwaitChoice: ChoiceStep(); break;
    case AwaitNewName: NewNameStep(); break;
    case Verifying: VerificationStep(); break;
    case AwaitCreateReply: AwaitCreateReplyStep(); break;
    case SendingData: SendingDataStep(); break;
    case AwaitClose: AwaitCloseStep(); break;
    case AwaitAbortDone: AwaitAbortDoneStep(); break;
    default: break;
  }
}
