// The callbacks of both channels: connected, accepted, closed (a socket error is reported by
// net/socket_error_text.cpp).
#include <cstdio>
#include <cstring>
#include "ground/app_state.h"
#include "ground/log.h"
#include "connection/connection.h"
#include "connection/connection_loss.h"
#include "connection/handshake.h"
#include "connection/host_list.h"
#include "connection/secure_link.h"
#include "net/socket_endpoint.h"
#include "ui/main_window.h"
#include "ui/counters.h"

static void TakePeerName() {
  const char* name = CommandChannel.remoteHost[0] ? CommandChannel.remoteHost : RemoteAddressText(CommandChannel);
  strncpy(App.PeerName, name, 255);
  App.PeerName[255] = 0;
}

void CommandChannelConnected() {
  App.CommandConnected = 1;
  TakePeerName();
  SetStatusLine(FormatText(Text("Host %s was found. Waiting for reply.", "ホスト %s が見つかりました。応答を待っています。"),
                           App.PeerName));
  HostListRemember();
  HostListSave();
  SecureLinkBegin(true);
  QueueHandshake();
  if (!EndpointConnect(DataChannel)) EndAttemptWithoutReply();
}

void DataChannelConnected() {
  if (!App.CommandConnected) {
    App.IdleRequested = 1;
    return;
  }
  App.AwaitingReply = 0;
  App.DataConnected = 1;
  SecureLinkDataChannelUp();
  ShowWindow(Main.DisconnectButton, SW_SHOW);
}

void CommandChannelAccepted(SOCKET socket) {
  EndpointReset(CommandChannel);
  EndpointAdopt(CommandChannel, socket);
  App.CommandConnected = 1;
  TakePeerName();
  SetStatusLine(FormatText(Text("Processing connection request from %s", "%s からの接続要求を処理しています。"),
                           App.PeerName));
  SecureLinkBegin(false);
  QueueHandshake();
}

// The data connection must come from the command connection's peer; any other is turned
// away (the socket layer closes it) and the data port goes on listening.
void DataChannelAccepted(SOCKET socket) {
  if (!App.CommandConnected) {
    App.IdleRequested = 1;
    return;
  }
  if (!PendingAcceptFromPeerOf(CommandChannel)) return;
  EndpointReset(DataChannel);
  EndpointAdopt(DataChannel, socket);
  App.DataConnected = 1;
  SecureLinkDataChannelUp();
}

void CommandChannelClosed() {
  ConnectionLossNoteClose(CommandChannel);
  EndpointReset(CommandChannel);
  App.IdleRequested = 1;
}

void DataChannelClosed() {
  ConnectionLossNoteClose(DataChannel);
  EndpointReset(DataChannel);
  App.IdleRequested = 1;
}
