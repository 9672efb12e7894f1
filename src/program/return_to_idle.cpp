// ReturnToIdle: the one way back from any connection state to the idle state, closing what
// a cut-off transfer left open.
#include "program/return_to_idle.h"
#include "program/connection_lost.h"
#include "ground/name_forms.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "net/socket_endpoint.h"
#include "connection/secure_link.h"
#include "receive/receive_display.h"
#include "receive/receive_state.h"
#include "send/send_pump.h"
#include "send/sender_state.h"
#include "send/dir_ahead.h"
#include "send/send_ahead.h"
#include "send/send_summary.h"
#include "send/send_tally.h"
#include "receive/receive_summary.h"
#include "receive/receive_tally.h"
#include "receive/receive_worker.h"
#include "ui/main_window.h"
#include "ui/counters.h"
#include "ground/free_space.h"
#include "ui/display_batch.h"

// Both values count as closed: CreateFile reports failure with INVALID_HANDLE_VALUE, while a null
// handle names no file either.
static bool IsOpen(HANDLE file) { return file != INVALID_HANDLE_VALUE && file != nullptr; }

// Sending and receiving are tested separately, so a connection cut with a file open on each side
// logs and counts two errors. The paths come from the Sender and Receiver records, so this must
// run before those are cleared.
static void AbortOpenFiles() {
  if (IsOpen(Sender.SendFile)) {
    AppendLog(FormatText("%s %s", Text("Error: Transmission aborted.", "エラー：送信中止"), ShownName(Sender.LocalPath)));
    CountError();
    CloseSendFile();
  }
  if (IsOpen(Receiver.ReceiveFile)) {
    ReceiveFileClose();
    AppendLog(FormatText("%s %s", Text("Error: Reception aborted.", "エラー：受信中止"), ShownName(Receiver.ReceivePath)));
    CountError();
    ClearReceivingDisplay();
    UpdateFreeSpace();
  }
}

// StartUp also calls this, after both endpoints are initialised, so every step has to work with no
// connection behind it.
void ReturnToIdle() {
  LogConnectionLost();
  // Taken before the send file is closed and the sender's record cleared; the send summary gets it
  // further down.
  const uint64_t sentOfFile = SendTallyBytesOfFileUnderWay();
  EndpointReset(CommandChannel);
  EndpointReset(DataChannel);
  SetSendingDisplay("", 0, "");
  SetReceivingDisplay("", 0, "");
  ShowWindow(Main.DisconnectButton, SW_HIDE);
  SetStatusLine(Text("Please set 'Save to' folder, and send or wait for 'Connection Request'.",
                     "保存先を設定し、「接続要求を送る」または「接続要求を待つ」を選択してください。"));
  SetConnectionMenusEnabled(true);
  ShowSaveToPane("(RemoteHost)\\");
  // Left set, this would keep ConnectionLive and WaitingOnPeer false on the next connection: no
  // sending and no silence watch.
  App.IdleRequested = 0;
  App.CommandConnected = 0;
  App.DataConnected = 0;
  App.AwaitingReply = 0;
  // A rename box left open would make the main window ignore every command, Quit included,
  // for a file the sender no longer asks about.
  ShowWindow(App.ExistingFilePrompt, SW_HIDE);
  ShowWindow(App.RenameBox, SW_HIDE);
  App.SendState = SendIdle;
  ShowWindow(Main.ResumeNowButton, SW_HIDE);
  ShowWindow(Main.DontResumeButton, SW_HIDE);
  // Noted while the file is still open, because AbortOpenFiles closes it and the receive summary
  // needs to know afterwards.
  const bool receiving = ReceiveFileIsOpen();
  if (receiving) ReceiveWorkerCatchUp();
  const uint64_t received = ReceiveTallyBytesDone();
  AbortOpenFiles();
  SendOverallConnectionEnded(sentOfFile);
  ReceiveOverallConnectionEnded(receiving, received);
  // ReadyToSend requires this flag, so the next connection must wait for its own HELLO.
  App.HelloReceived = 0;
  SecureLinkEnd();
  App.BaseTimeReceived = 0;
  App.PeerLargeFiles = 0;
  App.FeaturesReceived = 0;
  App.PeerTotals = 0;
  App.PeerPipeline = 0;
  App.PeerOverlap = 0;
  App.PeerCancel = 0;
  App.PeerConfirm = 0;
  App.PeerUtf8 = 0;
  SenderStateClear();
  // Whatever was asked ahead belonged to that connection.
  DirAheadForget();
  SendAheadForget();
  ReceiveStateClear();
  AppendLog(DashedSeparator);
}
