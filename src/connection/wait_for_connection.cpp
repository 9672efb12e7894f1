// The wait action: both channels listen on their ports until a peer connects.
#include "ui/display_batch.h"
#include "ground/app_state.h"
#include "connection/command_queue.h"
#include "connection/connection.h"
#include "net/socket_endpoint.h"
#include "protocol/command_lines.h"
#include "ui/main_window.h"

// Puts both channels into listening, after clearing what an earlier connection left in them, in
// the command buffer and queue, and in the peer's flags in App. A pending idle request makes it
// return before anything is touched. The menus, the button and the status line change only once
// both ports listen.
void WaitForConnection() {
  if (App.IdleRequested) return;
  EndpointReset(CommandChannel);
  EndpointReset(DataChannel);
  CommandLineBufferDiscard();
  CommandQueueDiscard();
  App.HelloReceived = 0;
  App.BaseTimeReceived = 0;
  App.PeerLargeFiles = 0;
  App.FeaturesReceived = 0;
  App.PeerTotals = 0;
  App.PeerPipeline = 0;
  App.PeerOverlap = 0;
  App.PeerCancel = 0;
  App.PeerConfirm = 0;
  App.PeerUtf8 = 0;
  // The chain stops at the first failure, so the data port is not tried when the command port is
  // taken.
  bool listening = EndpointBind(CommandChannel, 9999) && EndpointListen(CommandChannel) &&
                   EndpointBind(DataChannel, 10000) && EndpointListen(DataChannel);
  // The command channel may already be listening when the data channel fails, so both are reset.
  if (!listening) {
    EndpointReset(CommandChannel);
    EndpointReset(DataChannel);
    DisplayCatchUp();
    MessageBoxA(App.MainWindow,
                Text("Unable to wait for connection request, for other process is using the port.",
                     "他のプロセスがポートを使用中なので、接続要求を待つ事ができません。"),
                "VOK", MB_OK);
    return;
  }
  SetConnectionMenusEnabled(false);
  ShowWindow(Main.DisconnectButton, SW_SHOW);
  SetStatusLine(Text("Waiting for connection request. Click 'Disconnect' to cancel.",
                     "接続要求を待っています。中止するには、右のボタンを押してください。"));
}
