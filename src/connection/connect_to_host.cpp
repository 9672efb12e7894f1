// The connect dialog's Connect action: the host text is checked and the command channel's
// connection request starts (name resolution happens here, synchronously).
#include <cstring>
#include "ground/app_state.h"
#include "ground/log.h"
#include "ground/text_scan.h"
#include "connection/command_queue.h"
#include "connection/connection.h"
#include "connection/host_list.h"
#include "net/socket_endpoint.h"
#include "net/socket_error_text.h"
#include "protocol/command_lines.h"
#include "ui/main_window.h"
#include "ui/counters.h"

static void AimAt(SocketEndpoint& endpoint, const char* host, uint16_t port) {
  if (endpoint.state != Closed && endpoint.state != Bound) return;
  strncpy(endpoint.remoteHost, host, 255);
  endpoint.remoteHost[255] = 0;
  endpoint.remotePort = port;
}

void ConnectToHost() {
  ShowWindow(App.ConnectDialog, SW_HIDE);
  char host[1024] = {};
  GetWindowTextA(ConnectControls.HostEntry, host, sizeof host);
  char* remark = strchr(host, ';');
  if (remark) *remark = 0;
  TrimBlanks(host);
  if (host[0] == 0 || strlen(host) >= 256) {
    App.IdleRequested = 1;
    return;
  }
  AimAt(CommandChannel, host, 9999);
  AimAt(DataChannel, host, 10000);
  App.AwaitingReply = 1;
  SetStatusLine(FormatText(Text("Connecting with %s", "ホスト %sに接続しています。"), host));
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
  if (EndpointConnect(CommandChannel)) return;
  App.AwaitingReply = 0;
  // A name that could not be resolved is named: the user sees which one was mistyped.
  if (CommandChannel.state == Resolving)
    AppendLog(FormatText("%s%s %s", Text("Error:", "エラー："), SocketErrorText(CommandChannel.lastError), host));
  else
    AppendLog(FormatText("%s%s", Text("Error:", "エラー："), SocketErrorText(CommandChannel.lastError)));
  CountError();
  EndpointReset(CommandChannel);
  App.IdleRequested = 1;
}
