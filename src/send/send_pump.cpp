// SendPump: one step of the sender's state machine per call, chosen by SendState. Safe to
// call at any moment and any number of times: every step only acts on slots that have left
// their waiting value.
#include "send/send_pump.h"
#include "send/send_steps.h"
#include "send/transmission.h"
#include "send/dir_ahead.h"
#include "send/send_ahead.h"
#include "send/send_tally.h"
#include "send/sender_state.h"
#include "send/send_worker.h"
#include "net/socket_endpoint.h"
#include "ground/app_state.h"
#include "connection/command_queue.h"
#include "ui/main_window.h"

static void SendStep() {
  switch (App.SendState) {
    case SendIdle:
      if (SendAheadTakeOver())
        SendTallyEntryTaken();
      else
        TakeNextEntryStep();
      break;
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

// A file sent by the window thread whose last chunk the socket took whole: no write
// notification comes for it, and the next chunk would otherwise wait for the tick.
static bool CanRefillAtOnce() {
  return App.SendState == SendingData && !SendWorkerActive() && Sender.BytesToRead != 0 &&
         DataChannel.sendLength == 0 && DataChannel.state == Connected;
}

// True when the step left the machine where its next step needs no reply, click or socket
// event: a finished entry (the next one can be taken), the start of a file's data, or a
// chunk the socket took whole. Idle steps can finish an entry without changing state, which
// the count of finished entries tells (asking the SendList costs a trip through its tooltip's
// subclass, tens of microseconds under Wine, and the receiving side pumps an idle sender
// after every message).
static bool CanGoOnAtOnce(int stateBefore, uint32_t finishedBefore) {
  if (CanRefillAtOnce()) return true;
  bool movedOn = App.SendState != stateBefore || FinishedEntryCount() != finishedBefore;
  // An entry asked about ahead may have its answer already; so may a file sent ahead, now
  // taken over.
  const bool answered = (App.SendState == AwaitDirReply && Sender.DirReply != -1) ||
                        (App.SendState == AwaitClose && stateBefore == SendIdle);
  return movedOn && (App.SendState == SendIdle || App.SendState == SendingData || answered);
}

// One step; true when the next one can follow at once.
static bool PumpStep() {
  const uint32_t queuedBefore = CommandQueue.queuedLength;
  const int stateBefore = App.SendState;
  const uint32_t finishedBefore = FinishedEntryCount();
  SendStep();
  SendAheadStep();
  DirAheadAsk(FinishedEntryCount(), SendAheadEntry());
  // A line this step queued would otherwise wait for the next message or tick, up to 50 ms
  // for every DIR and CREATE; the queue keeps its order either way.
  if (CommandQueue.queuedLength > queuedBefore) CommandQueueHandOver();
  return App.MainWindow && CanGoOnAtOnce(stateBefore, finishedBefore);
}

// A step that can be followed at once gets another turn through the main loop instead of
// waiting for the next tick.
void SendPump() {
  if (PumpStep()) PostMessageA(App.MainWindow, WM_NULL, 0, 0);
}

// Each posted turn costs two wineserver requests under Wine, and a small file takes three or
// four steps that wait for nothing.
void SendPumpSteps(int most) {
  for (int step = 1; PumpStep(); ++step) {
    if (App.IdleRequested) return;
    if (step >= most) {
      PostMessageA(App.MainWindow, WM_NULL, 0, 0);
      return;
    }
  }
}
