// The whole transfer as each side tells it: the receiver's summary when the sender said it
// was over, when the connection ended with announced files still to come, and without the
// sender's totals; the short form that stays in the overall line; bytes found there by a
// resume counted as done but not as moved; and the sender's summary over the time that moved
// and its overall line while it waits for the user.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <cstring>
#include <string>
#include "connection/connection.h"
#include "connection/connection_loss.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "net/socket_endpoint.h"
#include "net/socket_selection.h"
#include "program/return_to_idle.h"
#include "ground/display_clock.h"
#include "receive/receive_state.h"
#include "receive/receive_summary.h"
#include "receive/receive_tally.h"
#include "send/send_pause.h"
#include "send/send_summary.h"
#include "send/send_tally.h"
#include "send/sender_state.h"
#include "ui/main_window.h"
#include "loopback_pair.h"

// From test_program.h, whose SendListEntries would stand beside the tally's.
void ResetLogForTests();
std::string WindowText(HWND window);

namespace {

std::string LogText() { return Log.LogBuffer; }

int Bar(HWND bar) { return int(SendMessageA(bar, PBM_GETPOS, 0, 0)); }

class OverallSummary : public ::testing::Test {
 protected:
  std::string scratch;

  void SetUp() override {
    ResetLogForTests();
    App.IdleRequested = 1;
    ReturnToIdle();
    memset(&Log, 0, sizeof Log);
    SendMessageA(Main.SendListBox, LB_RESETCONTENT, 0, 0);
    ReceiveTallyReset();
    SendTallyReset();
    std::strcpy(App.SaveToFolder, "C:\\in\\");
    App.UsePeerFolder = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    scratch = std::string(temp) + "vok_overall_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    App.Language = LanguageEnglish;
    SendPauseSet(false, nullptr);
    App.SendState = SendIdle;
    App.HelloReceived = App.CommandConnected = App.DataConnected = 0;
    ReceiveFileClose();
    SenderStateClear();
    ReceiveStateClear();
    ConnectionLossClear();
    SendMessageA(Main.SendListBox, LB_RESETCONTENT, 0, 0);
    App.IdleRequested = 1;
    ReturnToIdle();
    ReceiveTallyReset();
    SendTallyReset();
    DeleteFileA(scratch.c_str());
  }
  // A real file stands for the one being received, so that the return to idle can close it.
  void OpenReceiveFile(uint64_t size, uint64_t received) {
    Receiver.ReceiveFile = CreateFileA(scratch.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(Receiver.ReceiveFile, INVALID_HANDLE_VALUE);
    std::strcpy(Receiver.ReceivePath, scratch.c_str());
    Receiver.ReceiveSize = size;
    Receiver.ReceivedBytes = received;
  }
  // Files of the given size came whole, one after the other.
  void Received(int files, uint64_t size) {
    for (int i = 0; i < files; ++i) {
      OpenReceiveFile(size, 0);
      ReceiveTallyFileStarted(0);
      Receiver.ReceivedBytes = size;
      ReceiveTallyCompleted();
      ReceiveFileClose();
    }
  }
};

// Only the sender's TOTALS END says a transfer is over. A connection that ends with announced
// files still to come is told as lost and the reception as cut off, with what never came;
// without totals the receiver cannot know, and says that the connection ended.
TEST_F(OverallSummary, ReceiverTellsDoneOnlyWhenTheSenderSaidSo) {
  struct Case {
    const char* what;
    int language;
    uint32_t totalFiles;   // 0: no totals told
    int completed;
    bool totalsEnd;        // the sender's TOTALS END, then the peer closes
    const char* log;
    const char* overall;
    int bar;
  } cases[] = {
      {"killed between two files of 300 announced", LanguageEnglish, 300, 69, false,
       "Connection lost: the peer closed it. Nothing is queued.\r\n"
       "Reception cut off: received 69 files, 69.0 KB in 1 s (69.0 KB/s) into C:\\in\\; 0 resumed, 0 failed."
       " 231 of the 300 files announced were not received.\r\n",
       "Cut off: received 69 of 300 files, 69.0 KB in 1 s (69.0 KB/s)", 23},
      {"the same in Japanese", LanguageJapanese, 300, 69, false,
       "接続が切れました：相手が接続を閉じました。送信リストは空です。\r\n"
       "受信中断：69 件、69.0 KB を 1 秒 で受信しました（69.0 KB/秒、保存先 C:\\in\\）。再開 0、失敗 0。"
       "予告された 300 件のうち 231 件は届いていません。\r\n",
       "受信中断：69/300 件、69.0 KB を 1 秒 で受信（69.0 KB/秒）", 23},
      {"no totals: the connection ended, nothing more is known", LanguageEnglish, 0, 2, false,
       "Reception ended with the connection: received 2 files, 2.0 KB in 1 s (2.0 KB/s) into C:\\in\\;"
       " 0 resumed, 0 failed.\r\n",
       "Connection ended: received 2 files, 2.0 KB in 1 s (2.0 KB/s)", 0},
      {"no totals, in Japanese", LanguageJapanese, 0, 2, false,
       "受信終了（接続終了）：2 件、2.0 KB を 1 秒 で受信しました（2.0 KB/秒、保存先 C:\\in\\）。再開 0、失敗 0。\r\n",
       "受信終了（接続終了）：2 件、2.0 KB を 1 秒 で受信（2.0 KB/秒）", 0},
      {"every announced file came, but no TOTALS END", LanguageEnglish, 2, 2, false,
       "Reception ended with the connection: received 2 files, 2.0 KB in 1 s (2.0 KB/s) into C:\\in\\;"
       " 0 resumed, 0 failed.\r\n",
       "Connection ended: received 2 files, 2.0 KB in 1 s (2.0 KB/s)", 100},
      {"the sender said it was over", LanguageEnglish, 2, 2, true,
       "Reception done: received 2 files, 2.0 KB in 1 s (2.0 KB/s) into C:\\in\\; 0 resumed, 0 failed.\r\n",
       "Done: received 2 files, 2.0 KB in 1 s (2.0 KB/s)", 100},
      {"the sender said it was over, in Japanese", LanguageJapanese, 2, 2, true,
       "受信完了：2 件、2.0 KB を 1 秒 で受信しました（2.0 KB/秒、保存先 C:\\in\\）。再開 0、失敗 0。\r\n",
       "受信完了：2 件、2.0 KB を 1 秒 で受信（2.0 KB/秒）", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    App.Language = c.language;
    memset(&Log, 0, sizeof Log);
    if (c.totalFiles) ReceiveTallyTotals(c.totalFiles, uint64_t(c.totalFiles) * 1000);
    Received(c.completed, 1000);
    ReceiveTally.pace.movingMs = 1000;
    ReceiveTally.pace.movedAt = 0;  // the last move long ago: the summary takes the 1 s alone
    if (c.totalsEnd) {
      ReceiveOverallTransferEnded();
      EXPECT_EQ(LogText(), c.log);
      // The summary stays in the overall line until the connection ends.
      EXPECT_EQ(WindowText(Main.OverallReceivingLine), c.overall);
      EXPECT_EQ(Bar(Main.OverallReceivingProgress), c.bar);
      memset(&Log, 0, sizeof Log);
    }
    App.CommandConnected = App.DataConnected = 1;
    CommandChannelClosed();
    ReturnToIdle();
    if (c.totalsEnd) {
      EXPECT_EQ(LogText(), std::string(DashedSeparator) + "\r\n");
      EXPECT_EQ(WindowText(Main.OverallReceivingLine), "");
      EXPECT_EQ(Bar(Main.OverallReceivingProgress), 0);
    } else {
      EXPECT_EQ(LogText(), c.log + std::string(DashedSeparator) + "\r\n");
      EXPECT_EQ(WindowText(Main.OverallReceivingLine), c.overall);
      EXPECT_EQ(Bar(Main.OverallReceivingProgress), c.bar);
    }
    App.Language = LanguageEnglish;
    // The next connection that ends with no transfer under way takes the summary away.
    App.CommandConnected = 1;
    App.IdleRequested = 1;
    ReturnToIdle();
    EXPECT_EQ(WindowText(Main.OverallReceivingLine), "");
  }
}

// A file cut off by the connection counts as failed, with or without totals.
TEST_F(OverallSummary, ReceiverFileCutOffByTheConnection) {
  Received(1, 1000);
  OpenReceiveFile(10000, 0);
  ReceiveTallyFileStarted(0);
  Receiver.ReceivedBytes = 4000;
  ReceiveTally.pace.movingMs = 1000;
  ReceiveTally.pace.movedAt = 0;
  App.CommandConnected = App.DataConnected = 1;
  CommandChannelClosed();
  ReturnToIdle();
  const std::string log = LogText();
  EXPECT_NE(log.find("Reception cut off: received 1 file, 5.0 KB in 1 s (5.0 KB/s) into C:\\in\\; 0 resumed, 1 failed.\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(WindowText(Main.OverallReceivingLine), "Cut off: received 1 file, 5.0 KB in 1 s (5.0 KB/s), 1 failed");
}

// What a resume found at the receiver is done from the start, and not moved: the bar and the
// bytes agree with the file's line, and the speed and the summary count only what came.
TEST_F(OverallSummary, ReceiverCountsTheResumedPartAsDoneNotAsMoved) {
  ReceiveTallyTotals(2, 62900000);
  Received(1, 2900000);
  OpenReceiveFile(60000000, 40000000);
  ReceiveTallyFileStarted(40000000);
  ReceiveTallyResumed();
  Receiver.ReceivedBytes = 45000000;
  EXPECT_EQ(ReceiveTallyBytesOfAll(), 47900000u);
  EXPECT_EQ(ReceiveTallyBytesDone(), 7900000u);
  ReceiveTally.lastShown = 0;
  ReceiveOverallTick();
  EXPECT_EQ(WindowText(Main.OverallReceivingLine), "Receiving 2 of 2, 47.9 MB of 62.9 MB");
  EXPECT_EQ(Bar(Main.OverallReceivingProgress), 76);
}

// The bytes a resume found at the receiver leave nothing on the sender's side either: they
// never go into the speed.
TEST_F(OverallSummary, SenderCountsOnlyWhatWentOverTheWireAsMoved) {
  App.SendState = SendingData;
  Sender.DirReply = 3;
  Sender.RemoteSize = 40000000;
  Sender.LocalSize = 60000000;
  Sender.BytesToRead = 15000000;
  DataChannel.sendLength = 0;
  EXPECT_EQ(SendTallyBytesOfFileUnderWay(), 45000000u);
  EXPECT_EQ(SendTallyBytesMoved(), 5000000u);
  // Before its reply, a RESUME has moved nothing.
  App.SendState = AwaitCreateReply;
  Sender.BytesToRead = 20000000;
  EXPECT_EQ(SendTallyBytesMoved(), 0u);
  App.SendState = AwaitClose;
  Sender.BytesToRead = 0;
  std::strcpy(Sender.LocalPath, "C:\\out\\big.bin");
  SendTallyEntryFinished();
  App.SendState = SendIdle;
  EXPECT_EQ(SendTallyBytesMoved(), 20000000u);
  EXPECT_EQ(SendTally.bytesDone, 60000000u);
}

// The summary's time and speed are those of the time the transfer moved, not of a prompt
// answered after 30 s; its short form stays in the overall line with the bar full.
TEST_F(OverallSummary, SenderSumsUpOverTheTimeThatMovedAndKeepsTheSummaryShown) {
  struct Case {
    int language;
    uint32_t skipped, failed;
    const char* log;
    const char* overall;
  } cases[] = {
      {LanguageEnglish, 0, 0,
       "Transfer done: sent 3 files, 300.0 KB in 7 s (42.8 KB/s); 0 skipped, 0 renamed, 0 resumed, 0 failed.\r\n",
       "Done: sent 3 files, 300.0 KB in 7 s (42.8 KB/s)"},
      {LanguageEnglish, 2, 1,
       "Transfer done: sent 3 files, 300.0 KB in 7 s (42.8 KB/s); 2 skipped, 0 renamed, 0 resumed, 1 failed.\r\n",
       "Done: sent 3 files, 300.0 KB in 7 s (42.8 KB/s), 2 skipped, 1 failed"},
      {LanguageJapanese, 2, 1,
       "転送完了：3 件、300.0 KB を 7 秒 で送信しました（42.8 KB/秒）。スキップ 2、名前変更 0、再開 0、失敗 1。\r\n",
       "転送完了：3 件、300.0 KB を 7 秒 で送信（42.8 KB/秒）、スキップ 2、失敗 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    App.Language = c.language;
    memset(&Log, 0, sizeof Log);
    SendTallyReset();
    SendTally.active = true;
    SendTally.startedAt = DisplayClock() - 37000;
    SendTally.pace.movingMs = 7000;
    SendTally.completed = 3;
    SendTally.skipped = c.skipped;
    SendTally.filesDone = 3 + c.skipped + c.failed;
    SendTally.bytesSent = SendTally.bytesDone = 300000;
    SendOverallTick();
    EXPECT_EQ(LogText(), c.log);
    EXPECT_EQ(WindowText(Main.OverallSendingLine), c.overall);
    EXPECT_EQ(Bar(Main.OverallSendingProgress), 100);
    SendOverallTick();
    EXPECT_EQ(WindowText(Main.OverallSendingLine), c.overall);
  }
  // Until the connection ends.
  SendOverallConnectionEnded(0);
  EXPECT_EQ(WindowText(Main.OverallSendingLine), "");
  EXPECT_EQ(Bar(Main.OverallSendingProgress), 0);
}

// The user disconnects between the last reply and the tick that would end the transfer: the
// receiver still hears TOTALS END before the close, or it would take the transfer for cut off.
TEST_F(OverallSummary, DisconnectRightAfterTheLastReplyStillTellsTheReceiverItIsOver) {
  LoopbackPair pair = ConnectLoopbackPair();
  ASSERT_NE(pair.accepted, INVALID_SOCKET);
  CommandChannel.socket = pair.accepted;
  CommandChannel.state = Connected;
  ASSERT_EQ(EndpointSelect(CommandChannel, FD_READ | FD_CLOSE), 0);
  App.CommandConnected = App.HelloReceived = App.PeerTotals = 1;
  SendTally.active = true;
  SendTally.startedAt = DisplayClock() - 1000;
  SendTally.completed = SendTally.filesDone = 1;
  SendTally.bytesSent = SendTally.bytesDone = 1000;
  SendMessageA(App.MainWindow, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Main.DisconnectButton), BN_CLICKED),
               reinterpret_cast<LPARAM>(Main.DisconnectButton));
  DWORD limit = 2000;
  setsockopt(pair.peer, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
  std::string heard;
  char bytes[512];
  for (int got; (got = recv(pair.peer, bytes, sizeof bytes, 0)) > 0;) heard.append(bytes, size_t(got));
  closesocket(pair.peer);
  EXPECT_NE(heard.find(std::string("TOTALS END", 11)), std::string::npos) << heard << "\n" << LogText();
  EXPECT_NE(LogText().find("Transfer done: sent 1 file, "), std::string::npos) << LogText();
  App.PeerTotals = 0;
}

// While the sender waits for the user nothing moves: the overall line says what it waits for
// instead of a speed and a time left.
TEST_F(OverallSummary, SenderLineSaysWhatItWaitsFor) {
  const std::string file = scratch + ".bin";
  HANDLE made = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(made, std::string(1000, 'x').data(), 1000, &written, nullptr);
  CloseHandle(made);
  App.HelloReceived = App.CommandConnected = 1;
  SendMessageA(Main.SendListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(file.c_str()));
  SendOverallTick();
  const DWORD until = GetTickCount() + 5000;
  while (SendTallyTotals().counting && GetTickCount() < until) Sleep(5);
  SendTallyEntryTaken();
  struct Case {
    int state;
    bool paused;
    const char* expected;
  } cases[] = {
      {AwaitChoice, false, "Sending 1 of 1, 0 B of 1.0 KB, waiting for your answer"},
      {AwaitNewName, false, "Sending 1 of 1, 0 B of 1.0 KB, waiting for your answer"},
      {SendIdle, true, "Sending 1 of 1, 0 B of 1.0 KB, paused"},
  };
  for (const Case& c : cases) {
    App.SendState = c.state;
    SendPauseSet(c.paused, nullptr);
    SendTally.lastShown = 0;
    SendTally.pace.movingMs = 5000;
    SendOverallTick();
    EXPECT_EQ(WindowText(Main.OverallSendingLine), c.expected);
  }
  SendMessageA(Main.SendListBox, LB_RESETCONTENT, 0, 0);
  DeleteFileA(file.c_str());
}

}  // namespace
