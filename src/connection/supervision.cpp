// The tick's supervision of the two channels: a request that got no reply, and a channel
// that was established and is gone.
#include "ground/app_state.h"
#include "ground/log.h"
#include "connection/connection.h"
#include "net/socket_endpoint.h"
#include "ui/counters.h"

void EndAttemptWithoutReply() {
  EndpointReset(CommandChannel);
  EndpointReset(DataChannel);
  App.AwaitingReply = 0;
  AppendLog(Text("Error: No reply from remote host.", "エラー：ホストからの応答がありません。"));
  CountError();
  App.IdleRequested = 1;
}

bool SuperviseNoReply() {
  if (!App.AwaitingReply || (CommandChannel.state != Failed && DataChannel.state != Failed)) return false;
  EndAttemptWithoutReply();
  return true;
}

void SuperviseLostChannels() {
  SocketLayerNoticeLostPeers();
  if (App.CommandConnected && CommandChannel.state != Connected) App.IdleRequested = 1;
  if (App.DataConnected && DataChannel.state != Connected) App.IdleRequested = 1;
}
