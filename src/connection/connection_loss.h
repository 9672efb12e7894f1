// Why the connection was lost, as far as this side knows: noted where the loss is seen (a
// channel closed or reset by the peer, a socket error, a transfer on which nothing arrived),
// read once when the connection returns to idle.
#pragma once
#include <cstdint>

// In the order of what they tell: of two causes noted, the greater stands.
enum ConnectionLossCause : int {
  LossNone = 0,
  LossPeerClosed = 1,
  LossSocketError = 2,
  LossReset = 3,
  LossSilence = 4,
};

struct ConnectionLossRecord {
  int cause;             // ConnectionLossCause: of those noted, the one that tells most
  uint32_t errorCode;    // the socket error of LossSocketError
  uint32_t silentSeconds;
};
extern ConnectionLossRecord ConnectionLoss;

struct SocketEndpoint;

// A channel the peer closed; its closeError tells an orderly close from a reset.
void ConnectionLossNoteClose(const SocketEndpoint& endpoint);
// A channel left Failed by a socket error.
void ConnectionLossNoteFailure(const SocketEndpoint& endpoint);
void ConnectionLossNoteSilence(uint32_t seconds);
void ConnectionLossClear();
// The reason in the current language, without a closing full stop ("the peer closed it").
const char* ConnectionLossReason();
