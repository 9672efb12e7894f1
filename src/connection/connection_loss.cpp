// The one record of why the connection was lost, and its reason in words.
#include "connection/connection_loss.h"
#include <cstdio>
#include <cstring>
#include "ground/app_state.h"
#include "net/socket_endpoint.h"
#include "net/socket_error_text.h"

ConnectionLossRecord ConnectionLoss;

static bool IsReset(uint32_t code) { return code == WSAECONNRESET || code == WSAECONNABORTED; }

// The two channels may end differently (one closed, the other reset): what tells the most
// stands, whatever came first.
static void Note(int cause, uint32_t code) {
  if (cause <= ConnectionLoss.cause) return;
  ConnectionLoss.cause = cause;
  ConnectionLoss.errorCode = code;
}

void ConnectionLossNoteClose(const SocketEndpoint& endpoint) {
  Note(endpoint.closeError == 0 ? LossPeerClosed : IsReset(endpoint.closeError) ? LossReset : LossSocketError,
       endpoint.closeError);
}

void ConnectionLossNoteFailure(const SocketEndpoint& endpoint) {
  if (endpoint.state != Failed) return;
  Note(IsReset(endpoint.lastError) ? LossReset : LossSocketError, endpoint.lastError);
}

void ConnectionLossNoteSilence(uint32_t seconds) {
  Note(LossSilence, 0);
  if (ConnectionLoss.cause == LossSilence) ConnectionLoss.silentSeconds = seconds;
}

void ConnectionLossClear() { ConnectionLoss = {}; }

// The socket error text without its closing full stop, in either language.
static const char* ErrorReason(uint32_t code) {
  static char reason[256];
  snprintf(reason, sizeof reason, "%s", SocketErrorText(code));
  size_t length = strlen(reason);
  const char* stop = Text(".", "。");
  size_t stopLength = strlen(stop);
  if (length >= stopLength && strcmp(reason + length - stopLength, stop) == 0) reason[length - stopLength] = 0;
  return reason;
}

const char* ConnectionLossReason() {
  static char reason[256];
  switch (ConnectionLoss.cause) {
    case LossPeerClosed: return Text("the peer closed it", "相手が接続を閉じました");
    case LossReset: return Text("it was reset", "接続がリセットされました");
    case LossSilence:
      snprintf(reason, sizeof reason, Text("nothing arrived for %u seconds", "%u 秒間何も届きませんでした"),
               unsigned(ConnectionLoss.silentSeconds));
      return reason;
    case LossSocketError: return ErrorReason(ConnectionLoss.errorCode);
    default: return "";
  }
}
