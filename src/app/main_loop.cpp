// MainLoop and the shut-down that follows it.
#include "app/startup.h"
#include "app/app_state.h"
#include "connection/command_queue.h"
#include "net/socket_endpoint.h"
#include "receive/receive_state.h"
#include "receive/verify_slice.h"
#include "send/send_pump.h"
#include "send/sender_state.h"

// Both channels up and nothing ending the connection: the sender may move on after any
// message, so the DataChannel is refilled as fast as it drains, not only 20 times a second.
static bool ConnectionLive() {
  return CommandChannel.state == Connected && DataChannel.state == Connected &&
         App.CommandConnected && App.DataConnected && !App.IdleRequested;
}

static bool HashJobPending() {
  return Sender.SenderVerifyPending || Receiver.ReceiverVerifyPending;
}

// Returns the wParam of the last message: the WM_QUIT code.
static int MainLoop() {
  MSG message = {};
  for (;;) {
    if (HashJobPending() && !PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
      VerifySlice();
      continue;
    }
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) break;
    if (!TranslateAcceleratorA(GetActiveWindow(), App.Accelerators, &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    CommandQueueHandOver();
    if (ConnectionLive()) SendPump();
  }
  return static_cast<int>(message.wParam);
}

int RunAndShutDown() {
  int exitCode = MainLoop();
  if (App.MainTimerId != 0) KillTimer(App.MainWindow, App.MainTimerId);
  App.MainTimerId = 0;
  EndpointReset(DataChannel);
  EndpointReset(CommandChannel);
  EndpointDestroy(CommandChannel);
  EndpointDestroy(DataChannel);
  CleanUp();
  return exitCode;
}
