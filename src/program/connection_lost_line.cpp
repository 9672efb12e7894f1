// The connection-lost line, written when the connection returns to idle after the peer closed
// or reset it, a socket error, or a transfer on which nothing arrived.
#include "program/connection_lost.h"
#include <cstdio>
#include "connection/connection_loss.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "net/socket_endpoint.h"
#include "receive/receive_state.h"
#include "receive/receive_worker.h"
#include "send/send_worker.h"
#include "send/sender_state.h"
#include "ui/main_window.h"

static bool IsOpen(HANDLE file) { return file != INVALID_HANDLE_VALUE && file != nullptr; }

// Whole per cents, as the progress bars count them.
static unsigned Percent(uint64_t done, uint64_t size) {
  if (size == 0) return 100;
  uint64_t percent = done / (size / 100 ? size / 100 : 1);
  return percent > 100 ? 100 : unsigned(percent);
}

// The file whose bytes were on their way: from the answer to its CREATE to the end of its
// abort. Bytes still in the DataChannel's buffer have not left.
static bool SendingAFile() {
  return App.SendState == AwaitCreateReply || App.SendState == SendingData ||
         App.SendState == AwaitClose || App.SendState == AwaitAbortDone;
}

static uint64_t BytesSent() {
  uint64_t waiting = Sender.BytesToRead + DataChannel.sendLength;
  return waiting < Sender.LocalSize ? Sender.LocalSize - waiting : 0;
}

static void AddSending(char* line, size_t size, size_t& length) {
  if (!SendingAFile() || length >= size) return;
  length += snprintf(line + length, size - length,
                     Text(" Sent %u%% of %s.", "%u%% まで送信した %s は中断しました。"),
                     Percent(BytesSent(), Sender.LocalSize), Sender.LocalPath);
}

static void AddReceiving(char* line, size_t size, size_t& length) {
  if (!IsOpen(Receiver.ReceiveFile) || length >= size) return;
  length += snprintf(line + length, size - length,
                     Text(" Received %u%% of %s.", "%u%% まで受信した %s は中断しました。"),
                     Percent(Receiver.ReceivedBytes, Receiver.ReceiveSize), Receiver.ReceivePath);
}

static int QueuedEntries() {
  LRESULT count = SendMessageA(Main.SendListBox, LB_GETCOUNT, 0, 0);
  return count == LB_ERR ? 0 : int(count);
}

static void AddQueue(char* line, size_t size, size_t& length) {
  if (length >= size) return;
  int count = QueuedEntries();
  const char* text =
      count == 0   ? Text(" Nothing is queued.", "送信リストは空です。")
      : count == 1 ? Text(" 1 entry is still queued and goes on after the next connection.",
                          "送信リストに 1 件残っており、次の接続で続けて送信します。")
                   : Text(" %d entries are still queued and go on after the next connection.",
                          "送信リストに %d 件残っており、次の接続で続けて送信します。");
  length += snprintf(line + length, size - length, text, count);
}

const char* ConnectionLostLine() {
  if (ConnectionLoss.cause == LossNone) return nullptr;
  static char line[4096];
  size_t length = size_t(snprintf(line, sizeof line, Text("Connection lost: %s.", "接続が切れました：%s。"),
                                  ConnectionLossReason()));
  // The paths come last: the latest-log pane shows a line's start, the log window all of it.
  AddQueue(line, sizeof line, length);
  AddSending(line, sizeof line, length);
  AddReceiving(line, sizeof line, length);
  return FormatText("%s", line);
}

// An idle connection the peer closed in good order ends as it always did: the peer's user
// chose to disconnect, and nothing of ours was left half-way.
static bool WorthSaying() {
  if (ConnectionLoss.cause != LossPeerClosed) return true;
  return App.SendState != SendIdle || IsOpen(Receiver.ReceiveFile) || QueuedEntries() != 0;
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
