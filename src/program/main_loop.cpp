// MainLoop and the shut-down that follows it.
#include "program/startup.h"
#include "ground/app_state.h"
#include "connection/command_queue.h"
#include "connection/secure_link.h"
#include "net/socket_close.h"
#include "net/socket_endpoint.h"
#include "program/command_dispatch.h"
#include "program/main_keys.h"
#include "send/send_pump.h"

// Both channels up and nothing ending the connection: the sender may move on after any
// message, so the DataChannel is refilled as fast as it drains, not only 20 times a second.
static bool ConnectionLive() {
  return CommandChannel.state == Connected && DataChannel.state == Connected &&
         App.CommandConnected && App.DataConnected && !App.IdleRequested;
}

static bool IsDataNotification(const MSG& message) {
  return message.hwnd == NotificationWindow() &&
         EndpointOwnsNotification(DataChannel, message.message, message.wParam);
}

static bool IsSocketMessage(const MSG& message) {
  return message.hwnd == NotificationWindow() && IsSocketNotification(message.message);
}

static bool ReadyToSend() { return ConnectionLive() && App.HelloReceived && SecureLinkReady(); }

// Whether the sender may move on after this message. While it streams file data, after
// every message, so the DataChannel is refilled as fast as it drains. Waiting for a reply, it
// moves on after a command line, a click or the tick, not after a DataChannel notification:
// pumping after each of the receiving side's read notifications (six per MiB) cost more
// than the recv. An idle sender waits for nothing on the sockets but the connection being
// ready: it moves on after its own WM_NULL, a drop, a click or the tick, and after the
// notification that made the connection ready. Each of its steps asks the SendList, a trip
// through the list's tooltip subclass that cost the receiving side of a small file about
// 0.1 ms per notification.
static bool SenderMayMoveOn(const MSG& message, bool readyBefore) {
  if (!ConnectionLive()) return false;
  if (App.SendState == SendingData) return true;
  if (!IsSocketMessage(message)) return true;
  if (App.SendState == SendIdle) return !readyBefore && ReadyToSend();
  return !IsDataNotification(message);
}

// Sender steps after one message: enough for a small file's steps from its predecessor's
// CLOSE to its data, few enough to let the next message through soon.
constexpr int StepsPerMessage = 4;

// A slice of the command lines that wait, as if they had just arrived: their replies go out,
// and the sender moves on as after a command line (the peer's HELLO may have been among them).
static void CommandLineSlice() {
  const bool readyBefore = ReadyToSend();
  CommandLinesContinue();
  CommandQueueHandOver();
  if (ConnectionLive() && (App.SendState != SendIdle || (!readyBefore && ReadyToSend()))) SendPump();
}

// Returns the wParam of the last message: the WM_QUIT code. The digests of VERIFY run on
// threads of their own (digest/digest_job.h): their end is a message like any other, after
// which the VERIFY2 line goes out at once and the sender moves on.
static int MainLoop() {
  MSG message = {};
  for (;;) {
    if (CommandLinesWaiting() && !PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
      CommandLineSlice();
      continue;
    }
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) break;
    const bool readyBefore = ReadyToSend();
    if (!TakeKeyMessage(message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    CommandQueueHandOver();
    if (SenderMayMoveOn(message, readyBefore)) SendPumpSteps(StepsPerMessage);
  }
  return static_cast<int>(message.wParam);
}

int RunAndShutDown() {
  int exitCode = MainLoop();
  if (App.MainTimerId != 0) KillTimer(App.MainWindow, App.MainTimerId);
  App.MainTimerId = 0;
  EndpointReset(DataChannel);
  EndpointReset(CommandChannel);
  SocketClosesEnd();
  EndpointDestroy(CommandChannel);
  EndpointDestroy(DataChannel);
  CleanUp();
  return exitCode;
}
