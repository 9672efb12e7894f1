// The watch for a transfer on which nothing arrives: a peer that vanished without a word (a
// cable pulled, a PC asleep) or one that stalls on purpose would otherwise keep the file open
// and the connection waiting for ever. Waits that may rightly last (a digest being computed,
// the user's answer to a prompt) and an idle connection are not watched.
#include "program/connection_lost.h"
#include <cstring>
#include "connection/connection_loss.h"
#include "ground/app_state.h"
#include "net/socket_endpoint.h"
#include "protocol/command_lines.h"
#include "receive/data_reception.h"
#include "receive/receive_state.h"
#include "send/sender_state.h"

static bool WaitingOnPeer() {
  if (!App.CommandConnected || !App.DataConnected || App.IdleRequested) return false;
  bool receiving = ReceiveFileIsOpen() && !Receiver.ReceiverVerifyPending;
  bool sending = App.SendState == AwaitDirReply || App.SendState == AwaitCreateReply ||
                 App.SendState == SendingData || App.SendState == AwaitClose ||
                 App.SendState == AwaitAbortDone;
  return receiving || sending;
}

// The byte counts of the current second: any change is a byte that moved (the once-a-second
// shift to 0 only happens after bytes were counted).
struct Movement {
  uint32_t commandReceived;
  uint32_t dataReceived;
  uint32_t dataSent;
};

static Movement MovementNow() {
  return {CommandChannel.speedHistory.bytesReceivedThisSecond, DataChannel.speedHistory.bytesReceivedThisSecond,
          DataChannel.speedHistory.bytesSentThisSecond};
}

static uint64_t QuietSince;   // 0 while not watching
static Movement LastSeen;

void WatchForSilence() {
  if (!WaitingOnPeer()) {
    QuietSince = 0;
    return;
  }
  Movement now = MovementNow();
  uint64_t clock = DisplayClock();
  if (QuietSince == 0 || memcmp(&now, &LastSeen, sizeof now) != 0 || CommandLinesWaiting()) {
    QuietSince = clock;
    LastSeen = now;
    return;
  }
  if (clock - QuietSince < uint64_t(SilenceLimitSeconds) * 1000) return;
  ConnectionLossNoteSilence(SilenceLimitSeconds);
  App.IdleRequested = 1;
  QuietSince = 0;
}
