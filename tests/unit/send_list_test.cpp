// The sender taking SendList entries: folder expansion, missing entries, the 4 GB rule, the
// DIR line and what each DIR2 answer leads to.
#include "send_fixture.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "send/send_pump.h"
#include "send/sender_state.h"
#include "net/socket_endpoint.h"
#include "ui/main_window.h"
#include <algorithm>
#include <cstring>

using Lines = std::vector<std::string>;

TEST_F(SendFixture, SendListFolderIsAnnouncedOutermostFirstAndExpandedBreadthFirst) {
  MakeFolder("top");
  MakeFile("top\\a.txt", 10);
  MakeFile("top\\hidden.txt", 1, FILE_ATTRIBUTE_HIDDEN);
  MakeFolder("top\\empty");
  QueueEntry(Path("top"));
  QueueEntry(Path("later.txt"));

  SendPump();

  std::string below = scratch.substr(2);  // behind the drive letter and colon
  Lines lines = TakeLines();
  ASSERT_GE(lines.size(), 2u);
  // Every folder on the way is announced, the dropped one last, and no DIR for a folder.
  EXPECT_EQ(lines.back(), "MKDIR 10 " + below + "top");
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("MKDIR ", 0), 0u) << line;
  EXPECT_EQ(App.SendState, SendIdle);
  Lines entries = ListEntries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], Path("later.txt"));  // the folder entry itself is gone
  Lines children(entries.begin() + 1, entries.end());
  std::sort(children.begin(), children.end());
  EXPECT_EQ(children, (Lines{Path("top\\a.txt"), Path("top\\empty"), Path("top\\hidden.txt")}));

  // The empty sub-folder gets its own MKDIR when its turn comes.
  SendMessageA(Main.SendListBox, LB_DELETESTRING, 0, 0);
  while (ListEntries()[0] != Path("top\\empty"))
    SendMessageA(Main.SendListBox, LB_DELETESTRING, 0, 0);
  SendPump();
  lines = TakeLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[lines.size() - 2], "MKDIR 10 " + below + "top");
  EXPECT_EQ(lines.back(), "MKDIR 10 " + below + "top\\empty");
}

TEST_F(SendFixture, SendListFileIsAskedAboutWithDir) {
  MakeFolder("dir");
  MakeFile("dir\\name.bin", 5, FILE_ATTRIBUTE_READONLY);
  QueueEntry(Path("dir\\name.bin"));
  SendPump();
  std::string below = scratch.substr(2);
  EXPECT_EQ(TakeLines(), (Lines{"DIR " + below + "dir\\name.bin"}));
  EXPECT_EQ(App.SendState, AwaitDirReply);
  EXPECT_EQ(Sender.DirReply, -1);
  EXPECT_EQ(Sender.LocalSize, 5u);
  EXPECT_EQ(Sender.LocalAttributes & 0x07, 0x01);
  EXPECT_EQ(Sender.LocalAttributes & ~0x27, 0);
  EXPECT_EQ(std::string(Sender.RemoteName), "name.bin");
  EXPECT_EQ(std::string(Sender.OriginalName), "name.bin");
  EXPECT_EQ(std::string(Sender.RemoteFolder), below + "dir");
  SetFileAttributesA(Path("dir\\name.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(SendFixture, SendListWaitsForChannelsAndHelloAndForgetsApplyToAll) {
  MakeFile("f.txt", 1);
  QueueEntry(Path("f.txt"));
  struct Case { int hello; EndpointState command; EndpointState data; };
  const Case cases[] = {{0, Connected, Connected}, {1, Closed, Connected}, {1, Connected, Failed}};
  for (const Case& c : cases) {
    App.HelloReceived = c.hello;
    CommandChannel.state = c.command;
    DataChannel.state = c.data;
    App.ApplyToAllChoice = Overwrite;
    SendPump();
    EXPECT_EQ(App.SendState, SendIdle);
    EXPECT_EQ(App.ApplyToAllChoice, 0);
    EXPECT_TRUE(TakeLines().empty());
    EXPECT_EQ(ListEntries().size(), 1u);
  }
  // An empty list ends a choice applied to all files as well.
  App.HelloReceived = 1;
  CommandChannel.state = DataChannel.state = Connected;
  SendMessageA(Main.SendListBox, LB_RESETCONTENT, 0, 0);
  App.ApplyToAllChoice = Overwrite;
  SendPump();
  EXPECT_EQ(App.ApplyToAllChoice, 0);
}

TEST_F(SendFixture, SendListMissingEntriesAreReportedAndDropped) {
  QueueEntry(Path("gone.txt"));
  QueueEntry("Z:\\");  // a drive root cannot be looked up
  MakeFile("next.txt", 1);
  QueueEntry(Path("next.txt"));
  SendPump();
  SendPump();
  EXPECT_NE(LogText().find("Error: " + Path("gone.txt") + " was not found."), std::string::npos);
  EXPECT_NE(LogText().find("Error: Z:\\ was not found."), std::string::npos);
  EXPECT_EQ(Log.ErrorCount, 2);
  EXPECT_EQ(ListEntries(), (Lines{Path("next.txt")}));
  EXPECT_TRUE(TakeLines().empty());
}

// An entry is taken when it fits LocalPath (1,023 bytes and its NUL); a longer one is
// refused, since the part that fits would name some other file: it is reported as not found
// with that part. (Paths that long cannot be looked up through the ANSI calls, so the ones
// taken are reported as not found too, whole.)
TEST_F(SendFixture, SendListEntryLengthsAroundWhatFitsLocalPath) {
  struct Case {
    size_t length;
    bool taken;
  };
  const Case cases[] = {{1022, true}, {1023, true}, {1024, false}, {70000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::memset(&Log, 0, sizeof Log);
    std::string entry = Path("");
    while (entry.size() < c.length) entry += std::string(std::min<size_t>(200, c.length - entry.size()), 'n') + "\\";
    entry.resize(c.length);
    if (entry.back() == '\\') entry.back() = 'f';
    QueueEntry(entry);
    SendPump();
    std::string log = LogText();
    if (c.taken) {
      EXPECT_EQ(log, "Error: " + entry + " was not found.\r\n");
    } else {
      std::string shown = c.length < 65536 ? entry.substr(0, 1023) : "";
      EXPECT_EQ(log, "Error: " + shown + " was not found.\r\n");
    }
    EXPECT_EQ(Log.ErrorCount, 1);
    EXPECT_TRUE(ListEntries().empty());
    EXPECT_TRUE(TakeLines().empty());
    EXPECT_EQ(App.SendState, SendIdle);
  }
}

TEST_F(SendFixture, SendListRefusesFilesOf4GiBForOldPeersOnly) {
  HANDLE file = CreateFileA(Path("big.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size;
  size.QuadPart = 0x100000000LL;  // exactly 4 GiB: needs 33 bits
  SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
  SetEndOfFile(file);
  CloseHandle(file);
  QueueEntry(Path("big.bin"));

  App.PeerLargeFiles = 0;
  SendPump();
  EXPECT_NE(LogText().find("Unable to transmit, for the file " + Path("big.bin") + " exceeds 4GB."),
            std::string::npos);
  EXPECT_EQ(Log.ErrorCount, 0);
  EXPECT_TRUE(ListEntries().empty());
  EXPECT_TRUE(TakeLines().empty());

  QueueEntry(Path("big.bin"));
  App.PeerLargeFiles = 1;
  SendPump();
  EXPECT_EQ(App.SendState, AwaitDirReply);
  EXPECT_EQ(Sender.LocalSize, 0x100000000ULL);
}

// What the sender does with each DIR2 answer, by the receiver's size and write time.
TEST_F(SendFixture, SendListDirReplyOutcomes) {
  const FILETIME other = LocalTimeToUtc(2020, 5, 6, 7, 8, 9);
  struct Case {
    const char* what;
    int reply;
    unsigned long long remoteSize;
    bool stampedWithBaseTime;
    int applyToAll;
    int expectedState;
    const char* expectedFirstLine;
  };
  const Case cases[] = {
      {"absent", 0, 0, false, 0, AwaitCreateReply, "CREATE "},
      {"folder missing", 2, 0, false, 0, AwaitCreateReply, "MKDIR "},
      {"interrupted copy", 1, 1025, true, 0, Verifying, "VERIFY 401 "},
      {"1024 bytes is too small to resume", 1, 1024, true, 0, AwaitChoice, nullptr},
      {"not stamped by the receiver", 1, 1025, false, 0, AwaitChoice, nullptr},
      {"as large as the local file", 1, 2000, true, 0, AwaitChoice, nullptr},
      {"remembered overwrite", 1, 10, false, Overwrite, AwaitCreateReply, "CREATE "},
      {"remembered skip", 1, 10, false, DontTransmit, SendIdle, nullptr},
  };
  MakeFolder("sub");
  MakeFile("sub\\file.bin", 2000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartOver();
    QueueEntry(Path("sub\\file.bin"));
    SendPump();
    TakeLines();
    App.ApplyToAllChoice = c.applyToAll;
    if (c.reply == 1)
      AnswerExists(c.remoteSize, c.stampedWithBaseTime ? App.PeerBaseTime : other, 0x20);
    else
      Sender.DirReply = c.reply;
    SendPump();
    EXPECT_EQ(App.SendState, c.expectedState);
    Lines lines = TakeLines();
    if (c.expectedFirstLine) {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0].rfind(c.expectedFirstLine, 0), 0u) << lines[0];
    } else {
      EXPECT_TRUE(lines.empty());
    }
    EXPECT_EQ(IsWindowVisible(App.ExistingFilePrompt) != 0, c.expectedState == AwaitChoice);
    ShowWindow(App.ExistingFilePrompt, SW_HIDE);
  }
}

TEST_F(SendFixture, SendListFolderMissingPutsMkdirBeforeCreate) {
  MakeFolder("a");
  MakeFolder("a\\b");
  MakeFile("a\\b\\c.txt", 3);
  QueueEntry(Path("a\\b\\c.txt"));
  SendPump();
  TakeLines();
  Sender.DirReply = 2;
  SendPump();
  Lines lines = TakeLines();
  std::string below = scratch.substr(2);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "MKDIR 10 " + below + "a");
  EXPECT_EQ(lines[lines.size() - 2], "MKDIR 10 " + below + "a\\b");
  EXPECT_EQ(lines.back().rfind("CREATE ", 0), 0u);
  EXPECT_NE(lines.back().find(" 3 " + below + "a\\b\\c.txt"), std::string::npos) << lines.back();
}
