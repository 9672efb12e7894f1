// The connection-lost line, written when the connection returns to idle after the peer closed
// or reset it, a socket error, or a transfer on which nothing arrived.
#include "program/connection_lost.h"
#include <cstdio>
#include "connection/connection_loss.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "net/socket_endpoint.h"
#include "receive/receive_state.h"
#include "receive/receive_summary.h"
#include "receive/receive_worker.h"
#include "ground/display_clock.h"
#include "send/send_summary.h"
#include "send/send_tally.h"
#include "send/send_worker.h"
#include "send/sender_state.h"

// Whole per cents, as the progress bars count them.
static unsigned Percent(uint64_t done, uint64_t size) {
  unsigned percent = size ? ProgressPercent(done, size) : 100;
  return percent > 100 ? 100 : percent;
}

static void AddSending(char* line, size_t size, size_t& length) {
  if (!SendTallyFileUnderWay() || length >= size) return;
  length += snprintf(line + length, size - length,
                     Text(" Handed %u%% of %s to the connection.", "%u%% まで接続に渡した %s は中断しました。"),
                     Percent(SendTallyBytesOfFileUnderWay(), Sender.LocalSize), Sender.LocalPath);
}

static void AddReceiving(char* line, size_t size, size_t& length) {
  if (!ReceiveFileIsOpen() || length >= size) return;
  length += snprintf(line + length, size - length,
                     Text(" Received %u%% of %s.", "%u%% まで受信した %s は中断しました。"),
                     Percent(Receiver.ReceivedBytes, Receiver.ReceiveSize), Receiver.ReceivePath);
}

const char* ConnectionLostLine() {
  if (ConnectionLoss.cause == LossNone) return nullptr;
  static char line[4096];
  size_t length = size_t(snprintf(line, sizeof line, Text("Connection lost: %s.", "接続が切れました：%s。"),
                                  ConnectionLossReason()));
  // The paths come last: the latest-log pane shows a line's start, the log window all of it.
  AppendQueuedSentence(line, sizeof line, length, SendListEntries());
  AddSending(line, sizeof line, length);
  AddReceiving(line, sizeof line, length);
  return FormatText("%s", line);
}

// An idle connection the peer closed in good order ends as it always did: the peer's user
// chose to disconnect, and nothing of ours was left half-way. A sender that had announced
// files still to come did not end in good order, whatever it left open.
static bool WorthSaying() {
  if (ConnectionLoss.cause != LossPeerClosed) return true;
  return App.SendState != SendIdle || ReceiveFileIsOpen() || SendListEntries() != 0 || ReceiveOverallCutOffNow();
}

void LogConnectionLost() {
  SendWorkerCatchUp();
  ReceiveWorkerCatchUp();
  ConnectionLossNoteFailure(CommandChannel);
  ConnectionLossNoteFailure(DataChannel);
  if (App.CommandConnected && WorthSaying()) {
    const char* line = ConnectionLostLine();
    if (line) AppendLog(line);
  }
  ConnectionLossClear();
}
