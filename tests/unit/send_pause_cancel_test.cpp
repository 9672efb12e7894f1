// Pausing the sender and cancelling the file being sent: what each of the sender's states
// does with a cancel (the lines that go out are the protocol's own), the log line, the
// entry leaving the list, the pause that lets the current file finish, and the menu items.
#include "send_fixture.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "net/socket_endpoint.h"
#include "program/command_dispatch.h"
#include "program/return_to_idle.h"
#include "program/send_commands.h"
#include "send/prompt_window.h"
#include "send/send_pump.h"
#include "send/sender_state.h"
#include "ui/main_window.h"
#include <cstring>
#include <functional>

using Lines = std::vector<std::string>;

class SendPauseCancelTest : public SendFixture {
 protected:
  void SetUp() override {
    SendFixture::SetUp();
    below = scratch.substr(2, scratch.size() - 3);
  }
  // As the accelerator delivers it.
  void Command(int command) { SendMessageA(App.MainWindow, WM_COMMAND, MAKEWPARAM(command, 1), 0); }
  std::string MenuText(int command) {
    char text[128] = {};
    GetMenuStringA(GetMenu(App.MainWindow), command, text, sizeof text, MF_BYCOMMAND);
    return text;
  }
  std::string Drain() {
    std::string bytes(DataChannel.sendBuffer, DataChannel.sendLength);
    DataChannel.sendLength = 0;
    return bytes;
  }
  bool Has(const std::string& text) { return LogText().find(text) != std::string::npos; }
  // f.bin of that size taken up to its DIR line, and next.bin queued behind it.
  void TakeToDir(size_t size) {
    MakeFile("f.bin", size);
    MakeFile("next.bin", 1);
    QueueEntry(Path("f.bin"));
    QueueEntry(Path("next.bin"));
    SendPump();
    TakeLines();
    ASSERT_EQ(App.SendState, AwaitDirReply);
  }
  void TakeToCreate(size_t size) {
    TakeToDir(size);
    Sender.DirReply = 0;
    SendPump();
    TakeLines();
    ASSERT_EQ(App.SendState, AwaitCreateReply);
  }
  // A file of 100 bytes all handed to the socket, before the sender's next step.
  void TakeToLastByteHandedOver() {
    TakeToCreate(100);
    Sender.CreateReply = 0;
    SendPump();
    SendPump();
    Drain();
    ASSERT_EQ(App.SendState, SendingData);
  }
  // The receiver holds 2000 of its 5000 bytes, stamped with its BaseTime.
  void TakeToVerifying() {
    TakeToDir(5000);
    AnswerExists(2000, App.PeerBaseTime, 0x20);
    SendPump();
    TakeLines();
    ASSERT_EQ(App.SendState, Verifying);
  }
  void TakeToPrompt() {
    TakeToDir(3000);
    AnswerExists(10, LocalTimeToUtc(2020, 1, 1, 0, 0, 0), 0x20);
    SendPump();
    ASSERT_EQ(App.SendState, AwaitChoice);
  }

  std::string below;
};

// A cancel in each state of a file, then the reply the receiver was due to send: the entry
// is given up where it stands, with the abort handshake once the receiver has the file open,
// logged as cancelled and counted as no error; once all its bytes are with the socket the
// file completes, and the log says that nothing was left to cancel. The sender then goes on
// with the next entry. A receiver that agreed on CANCEL is told before the ABORT AT; one that
// did not sees the protocol's lines alone.
TEST_F(SendPauseCancelTest, CancelInEachStateOfAFile) {
  enum Outcome { Cancelled, Aborted, Completed, Refused, Untouched };
  struct Case {
    const char* what;
    std::function<void()> reach;
    std::function<void()> reply;  // what the receiver sends after the cancel, and the step it makes
    Lines lines;
    Outcome outcome;
  };
  auto none = [] {};
  const Case cases[] = {
      {"waiting for DIR2", [&] { TakeToDir(3000); }, [] { Sender.DirReply = 0; SendPump(); }, {}, Cancelled},
      {"asked by the prompt", [&] { TakeToPrompt(); }, none, {}, Cancelled},
      {"in the rename box",
       [&] {
         TakeToPrompt();
         Choose(2);
         SendPump();
         ASSERT_EQ(App.SendState, AwaitNewName);
       },
       none, {}, Cancelled},
      {"verifying a resume", [&] { TakeToVerifying(); }, none, {"VERIFYSTOP"}, Cancelled},
      {"waiting for CREATE2", [&] { TakeToCreate(3000); }, [] { Sender.CreateReply = 0; SendPump(); },
       {"ABORT AT 0"}, Aborted},
      {"waiting for the CREATE2 of a RESUME",
       [&] {
         TakeToVerifying();
         Sender.ResumeChoice = 2;
         SendPump();
         TakeLines();
         ASSERT_EQ(App.SendState, AwaitCreateReply);
       },
       [] { Sender.CreateReply = 0; SendPump(); }, {"ABORT AT 2000"}, Aborted},
      {"CREATE refused after all", [&] { TakeToCreate(3000); }, [] { Sender.CreateReply = 8; SendPump(); }, {},
       Refused},
      {"sending, 1 MiB handed to the socket and 1 MiB waiting",
       [&] {
         TakeToCreate(3 * 1048576);
         Sender.CreateReply = 0;
         SendPump();
         SendPump();
         Drain();
         SendPump();
         ASSERT_EQ(DataChannel.sendLength, 1048576u);
       },
       none, {"ABORT AT 1048576"}, Aborted},
      {"an empty file waiting for CREATE2", [&] { TakeToCreate(0); },
       [] {
         Sender.CloseReply = 0;
         Sender.CreateReply = 0;
         SendPump();
       },
       {}, Completed},
      {"every byte handed to the socket", [&] { TakeToLastByteHandedOver(); }, [] { Sender.CloseReply = 0; }, {},
       Completed},
      {"a small file whose bytes went with its CREATE",
       [&] {
         App.PeerPipeline = 1;
         TakeToDir(100);
         Sender.DirReply = 0;
         SendPump();
         ASSERT_EQ(App.SendState, SendingData);
         ASSERT_EQ(Sender.DataWithCreate, 1);
       },
       [&] {
         Drain();
         SendPump();
         Sender.CreateReply = 0;
         Sender.CloseReply = 0;
       },
       {}, Completed},
      {"waiting for CLOSE",
       [&] {
         TakeToLastByteHandedOver();
         SendPump();
         ASSERT_EQ(App.SendState, AwaitClose);
       },
       [] { Sender.CloseReply = 0; }, {}, Completed},
      {"idle", [&] { MakeFile("next.bin", 1); }, [&] { QueueEntry(Path("next.bin")); }, {}, Untouched},
  };
  for (int agreed = 0; agreed < 2; ++agreed)
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + std::string(agreed ? ", CANCEL agreed" : ""));
    StartOver();
    std::memset(&Log, 0, sizeof Log);
    App.PeerPipeline = 0;
    App.PeerCancel = agreed;
    c.reach();
    TakeLines();
    Command(CommandCancelFile);
    SendPump();
    c.reply();
    Lines lines = c.lines;
    if (agreed && c.outcome == Aborted) lines.insert(lines.end() - 1, "CANCEL " + below + "\\f.bin");
    EXPECT_EQ(TakeLines(), lines);
    EXPECT_FALSE(IsWindowVisible(App.ExistingFilePrompt));
    EXPECT_FALSE(IsWindowVisible(App.RenameBox));
    EXPECT_EQ(Sender.SendFile, INVALID_HANDLE_VALUE);
    if (c.outcome == Aborted) {
      EXPECT_EQ(App.SendState, AwaitAbortDone);
      EXPECT_EQ(ControlText(Main.SendingLine), "Waiting for Synchronize.");
      EXPECT_EQ(ListEntries().size(), 2u);
      SendPump();
      EXPECT_EQ(App.SendState, AwaitAbortDone);
      Sender.AbortDone = 1;
      SendPump();
    }
    if (c.outcome == Completed) SendPump();
    EXPECT_EQ(App.SendState, SendIdle);
    EXPECT_EQ(ListEntries(), (Lines{Path("next.bin")}));
    const bool cancelled = c.outcome == Cancelled || c.outcome == Aborted;
    EXPECT_EQ(Has("Transmission cancelled."), cancelled);
    if (cancelled) EXPECT_EQ(LogText(), "Transmission cancelled. " + Path("f.bin") + "\r\n");
    EXPECT_EQ(Has("Transmission completed. " + Path("f.bin")), c.outcome == Completed);
    EXPECT_EQ(Has(Path("f.bin") + " is already sent; nothing to cancel.\r\n"), c.outcome == Completed);
    EXPECT_EQ(Has("Error: Unable to create. " + Path("f.bin")), c.outcome == Refused);
    EXPECT_EQ(Log.ErrorCount, c.outcome == Refused ? 1 : 0);
    SendPump();
    EXPECT_EQ(TakeLines(), (Lines{"DIR " + below + "\\next.bin"}));
  }
  App.PeerPipeline = 0;
  App.PeerCancel = 0;
}

// The receiver's ABORT REQUEST may cross the cancel's ABORT AT: it is that same abort.
TEST_F(SendPauseCancelTest, CancelCrossedByTheReceiversRequestIsOneAbort) {
  App.PeerCancel = 1;
  TakeToCreate(3000);
  Sender.CreateReply = 0;
  SendPump();
  SendPump();
  Command(CommandCancelFile);
  SendPump();
  App.PeerCancel = 0;
  EXPECT_EQ(TakeLines(), (Lines{"CANCEL " + below + "\\f.bin", "ABORT AT 0"}));
  DispatchCommandLine("ABORT REQUEST");
  EXPECT_EQ(App.IdleRequested, 0);
  DispatchCommandLine("ABORT DONE");
  SendPump();
  EXPECT_EQ(App.SendState, SendIdle);
  EXPECT_EQ(ListEntries(), (Lines{Path("next.bin")}));
  EXPECT_EQ(Log.ErrorCount, 0);
}

// Paused, the sender finishes the file it is on, a prompt's answer included, then takes
// nothing, also after the connection was lost and made again, until it is resumed.
TEST_F(SendPauseCancelTest, PauseFinishesTheFileThenWaitsUntilResumed) {
  MakeFile("a.bin", 10);
  MakeFile("b.bin", 20);
  MakeFile("c.bin", 30);
  QueueEntry(Path("a.bin"));
  QueueEntry(Path("b.bin"));
  QueueEntry(Path("c.bin"));
  EXPECT_EQ(MenuText(CommandPauseSending), "Pause sending\tCtrl+P");
  SendPump();
  Command(CommandPauseSending);
  EXPECT_EQ(MenuText(CommandPauseSending), "Resume sending\tCtrl+P");
  Sender.DirReply = 0;
  SendPump();
  Sender.CreateReply = 0;
  SendPump();
  EXPECT_EQ(ControlText(Main.SendingLine), "Pausing after a.bin...");
  SendPump();
  Drain();
  SendPump();
  Sender.CloseReply = 0;
  SendPump();
  EXPECT_TRUE(Has("Transmission completed. " + Path("a.bin")));
  TakeLines();
  for (int i = 0; i < 3; ++i) SendPump();
  EXPECT_TRUE(TakeLines().empty());
  EXPECT_EQ(App.SendState, SendIdle);
  EXPECT_EQ(ListEntries(), (Lines{Path("b.bin"), Path("c.bin")}));
  EXPECT_EQ(ControlText(Main.SendingLine), "Paused. Resume with Ctrl+P.");

  App.IdleRequested = 1;
  ReturnToIdle();
  CommandChannel.state = DataChannel.state = Connected;
  App.HelloReceived = 1;
  SendPump();
  EXPECT_TRUE(TakeLines().empty());
  EXPECT_EQ(ControlText(Main.SendingLine), "Paused. Resume with Ctrl+P.");

  Command(CommandPauseSending);
  EXPECT_EQ(MenuText(CommandPauseSending), "Pause sending\tCtrl+P");
  EXPECT_EQ(ControlText(Main.SendingLine), "");
  SendPump();
  EXPECT_EQ(TakeLines(), (Lines{"DIR " + below + "\\b.bin"}));

  // Paused while the prompt asks: the answer still counts, then the sender waits.
  AnswerExists(20, LocalTimeToUtc(2020, 1, 1, 0, 0, 0), 0x20);
  SendPump();
  ASSERT_EQ(App.SendState, AwaitChoice);
  Command(CommandPauseSending);
  EXPECT_TRUE(IsWindowVisible(App.ExistingFilePrompt));
  Choose(3);
  SendPump();
  SendPump();
  EXPECT_TRUE(TakeLines().empty());
  EXPECT_EQ(ListEntries(), (Lines{Path("c.bin")}));
  EXPECT_EQ(ControlText(Main.SendingLine), "Paused. Resume with Ctrl+P.");
}

// Ctrl+P in each state of a file says at once which file the sender finishes before it
// pauses, and keeps saying it while that file's bytes go and its CLOSE is awaited; once the
// file has ended the line says that the sender is paused, and nothing more is taken.
TEST_F(SendPauseCancelTest, PauseSaysAtOnceAfterWhichFileItPauses) {
  const struct Case {
    const char* what;
    std::function<void()> reach;
  } cases[] = {
      {"waiting for DIR2", [&] { TakeToDir(3000); }},
      {"asked by the prompt", [&] { TakeToPrompt(); }},
      {"verifying a resume", [&] { TakeToVerifying(); }},
      {"waiting for CREATE2", [&] { TakeToCreate(3000); }},
      {"sending", [&] {
         TakeToCreate(3 * 1048576);
         Sender.CreateReply = 0;
         SendPump();
         ASSERT_EQ(App.SendState, SendingData);
       }},
      {"waiting for CLOSE", [&] {
         TakeToLastByteHandedOver();
         SendPump();
         ASSERT_EQ(App.SendState, AwaitClose);
       }},
  };
  const std::string pausing = "Pausing after f.bin...";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartOver();
    c.reach();
    Command(CommandPauseSending);
    EXPECT_EQ(ControlText(Main.SendingLine), pausing);
    EXPECT_EQ(MenuText(CommandPauseSending), "Resume sending\tCtrl+P");
    // The file goes on to its end, whatever its replies: overwritten, not resumed.
    for (int step = 0; step < 40 && App.SendState != SendIdle; ++step) {
      switch (App.SendState) {
        case AwaitDirReply: Sender.DirReply = 0; break;
        case AwaitChoice: Choose(1); break;
        case Verifying: Sender.ResumeChoice = 3; break;
        case AwaitCreateReply: Sender.CreateReply = 0; break;
        case SendingData: Drain(); break;
        case AwaitClose: Sender.CloseReply = 0; break;
        default: break;
      }
      SendPump();
      if (App.SendState == SendingData || App.SendState == AwaitClose)
        EXPECT_EQ(ControlText(Main.SendingLine), pausing) << "state " << App.SendState;
    }
    EXPECT_TRUE(Has("Transmission completed. " + Path("f.bin")));
    TakeLines();
    SendPump();
    SendPump();
    EXPECT_EQ(ControlText(Main.SendingLine), "Paused. Resume with Ctrl+P.");
    EXPECT_TRUE(TakeLines().empty());
    EXPECT_EQ(ListEntries(), (Lines{Path("next.bin")}));
    Command(CommandPauseSending);
  }
}

// A pause taken back before its file ended leaves the file's own line: its size and name
// once its bytes go, nothing before.
TEST_F(SendPauseCancelTest, PauseTakenBackBeforeItsFileEndedShowsTheFileAgain) {
  TakeToCreate(3 * 1048576);
  Command(CommandPauseSending);
  Command(CommandPauseSending);
  EXPECT_EQ(ControlText(Main.SendingLine), "");
  Command(CommandPauseSending);
  Sender.CreateReply = 0;
  SendPump();
  EXPECT_EQ(ControlText(Main.SendingLine), "Pausing after f.bin...");
  Command(CommandPauseSending);
  EXPECT_EQ(ControlText(Main.SendingLine), "3145728 Byte: f.bin");
  EXPECT_EQ(MenuText(CommandPauseSending), "Pause sending\tCtrl+P");
  SendPump();
  EXPECT_EQ(ControlText(Main.SendingLine), "3145728 Byte: f.bin");
}

TEST_F(SendPauseCancelTest, PauseAndCancelTextsJapanese) {
  if (GetACP() != 932) GTEST_SKIP() << "needs the Japanese code page";
  App.Language = LanguageJapanese;
  SendMenuItemsShow();
  EXPECT_EQ(MenuText(CommandPauseSending), "送信の一時停止\tCtrl+P");
  Command(CommandPauseSending);
  EXPECT_EQ(MenuText(CommandPauseSending), "送信の再開\tCtrl+P");
  SendPump();
  EXPECT_EQ(ControlText(Main.SendingLine), "一時停止中です。Ctrl+P で再開します。");
  Command(CommandPauseSending);
  TakeToDir(10);
  Command(CommandCancelFile);
  Sender.DirReply = 0;
  SendPump();
  EXPECT_EQ(LogText(), "送信を中止しました。 " + Path("f.bin") + "\r\n");
  StartOver();
  TakeToLastByteHandedOver();
  SendPump();
  Command(CommandPauseSending);
  EXPECT_EQ(ControlText(Main.SendingLine), "f.bin の送信後に一時停止します…");
  Command(CommandCancelFile);
  EXPECT_TRUE(Has(Path("f.bin") + " は送信済みです。中止するものはありません。"));
  Command(CommandPauseSending);
  App.Language = LanguageEnglish;
  SendMenuItemsShow();
}
