// The 50 ms tick of the main window: supervision, the command hand-over, the sender's step,
// the pairing question's time, the receiver's abort synchronisation, the return to idle, the sockets still closing and the
// batched panes' catch-up.
#include "program/startup.h"
#include "net/socket_close.h"
#include "ground/app_state.h"
#include "connection/command_queue.h"
#include "connection/connection.h"
#include "connection/secure_link.h"
#include "program/return_to_idle.h"
#include "program/connection_lost.h"
#include "program/command_dispatch.h"
#include "receive/data_reception.h"
#include "send/send_pump.h"
#include "send/send_summary.h"
#include "receive/receive_summary.h"
#include "ui/display_batch.h"

constexpr UINT_PTR MainTimerIdentifier = 1;
constexpr UINT MainTimerPeriod = 50;

void MainTimerTick() {
  // Stopped first and restarted last: ticks never overlap, and the 50 ms count from the end.
  if (App.MainTimerId != 0) KillTimer(App.MainWindow, App.MainTimerId);
  App.MainTimerId = 0;
  if (SuperviseNoReply()) {
    ReturnToIdle();
  } else {
    // The main loop does not run in a modal loop (a menu, a message box, a window being
    // moved): the lines that wait get a slice here then.
    CommandLinesContinue();
    CommandQueueHandOver();
    SendPump();
    SuperviseLostChannels();
    WatchForSilence();
    SecureLinkTick();
    SendOverallTick();
    ReceiveOverallTick();
    CheckAbortSynchronization();
    if (App.IdleRequested) ReturnToIdle();
  }
  SocketClosesAdvance();
  DisplayCatchUpWhenDue();
  App.MainTimerId = SetTimer(App.MainWindow, MainTimerIdentifier, MainTimerPeriod, nullptr);
}
