// Reception in-process: CREATE and data into a real file, bytes beyond the announced size,
// write failure with abort synchronisation, completion result bits, the background digest
// of VERIFY, and the progress text and clock both displays use.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <initializer_list>
#include "ground/app_state.h"
#include "ground/log.h"
#include "connection/command_queue.h"
#include "net/socket_endpoint.h"
#include "protocol/field_codecs.h"
#include "receive/data_reception.h"
#include "receive/files.h"
#include "receive/receive_state.h"
#include "digest/sha1.h"
#include "digest/digest_job.h"
#include "receive/verify_digest.h"
#include "send/sender_digest.h"
#include "test_program.h"
#include "send/sender_state.h"

namespace {

TEST(ReceiveProgressText, SpeedPercentAndTimeLeft) {
  struct Case {
    uint64_t done, size, speed;
    const char* text;
  } cases[] = {
      {25000000, 50000000, 1234567, "50%  1234.5 KB/sec  0:00:21\n"},
      {77, 150, 1000, "77%  1.0 KB/sec  0:00:01\n"},        // size / 100 is 1
      {0, 10, 0, "0%  0.0 KB/sec  0:00:11\n"},              // speed 0 counts as 1 byte/s
      {0, 360000, 0, "0%  0.0 KB/sec  100:00:01\n"},         // hours are not limited
      {0, (1ull << 32) + 3660, 1, "0%  0.0 KB/sec  1:01:01\n"},  // seconds kept to 32 bits
  };
  for (const Case& c : cases) EXPECT_STREQ(ProgressSpeedText(c.done, c.size, c.speed), c.text);
}

TEST(ReceiveDisplayClock, CarriesAcrossTheTickCountWrap) {
  uint64_t before = DisplayClockFrom(0xFFFFFF00u);
  uint64_t after = DisplayClockFrom(0x00000100u);
  EXPECT_EQ(after - before, 0x200u);
  EXPECT_EQ(DisplayClockFrom(0x00000400u) - after, 0x300u);
}

// A receiving folder in the temp folder, the DataChannel as a connected endpoint holding
// whatever a test feeds it, and the lines queued for the peer.
class Reception : public testing::Test {
 protected:
  std::string folder;

  void SetUp() override {
    // The digests' ends come as messages to the program's NotificationWindow; the tick
    // would run the program's steps between the tests' own calls.
    StartProgramForTests();
    KillTimer(App.MainWindow, 1);
    ReceiveStateClear();
    SenderStateClear();
    CommandQueueDiscard();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder = std::string(temp) + "vok_receive_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    strcpy(App.SaveToFolder, folder.c_str());
    App.UsePeerFolder = 0;
    App.PeerLargeFiles = 1;
    App.IdleRequested = 0;
    App.BaseTime.dwLowDateTime = 0xE1D58000u;
    App.BaseTime.dwHighDateTime = 0x01A8E79Fu;
    DataChannel.state = Connected;
    DataChannel.receiveLength = 0;
  }
  void TearDown() override {
    ReceiveFileClose();
    DigestStop(SenderDigest);
    Sender.SendFile != INVALID_HANDLE_VALUE ? (void)CloseHandle(Sender.SendFile) : (void)0;
    SenderStateClear();
    ReceiveStateClear();
    CommandQueueDiscard();
    free(DataChannel.receiveBuffer);
    DataChannel.receiveBuffer = nullptr;
    DataChannel.receiveLength = 0;
    DataChannel.state = Closed;
    App.IdleRequested = 0;
    App.PeerLargeFiles = 0;
    App.PeerPipeline = 0;
    App.PeerOverlap = 0;
    App.SaveToFolder[0] = 0;
    RemoveTree(folder);
  }

  static void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        std::string full = path + name;
        SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveTree(full + "\\");
        else
          DeleteFileA(full.c_str());
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
  }

  // Puts bytes into the DataChannel's receive buffer and notifies the receiver of them.
  void Feed(const std::string& bytes) {
    DataChannel.receiveBuffer =
        static_cast<char*>(realloc(DataChannel.receiveBuffer, DataChannel.receiveLength + bytes.size()));
    memcpy(DataChannel.receiveBuffer + DataChannel.receiveLength, bytes.data(), bytes.size());
    DataChannel.receiveLength += uint32_t(bytes.size());
    ReceiveDataBytes(uint32_t(bytes.size()));
  }

  static std::vector<std::string> QueuedLines() {
    std::vector<std::string> lines;
    const char* at = CommandQueue.queuedBytes;
    const char* end = at + CommandQueue.queuedLength;
    while (at < end) {
      lines.emplace_back(at);
      at += strlen(at) + 1;
    }
    CommandQueueDiscard();
    return lines;
  }

  std::string Contents(const char* name) const {
    std::string path = folder + name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes(1 << 20, '\0');
    DWORD got = 0;
    ReadFile(file, &bytes[0], DWORD(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
  }

  void WriteFileBytes(const char* name, const std::string& bytes) {
    std::string path = folder + name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }

  // Marks a file as an unfinished reception, as the receiver does while it writes one.
  void StampBaseTime(const char* name) {
    HANDLE file = CreateFileA((folder + name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetFileTime(file, nullptr, nullptr, &App.BaseTime);
    CloseHandle(file);
  }

  // Dispatches this thread's messages, as the main loop would, until the receiver's digest
  // has ended and been acted on (its end is a message to the NotificationWindow) or 20 s
  // have passed; then for linger ms more, in which nothing else may come.
  static void PumpUntilDigestEnds(DWORD linger = 0) {
    const DWORD start = GetTickCount();
    while (Receiver.ReceiverVerifyPending && GetTickCount() - start < 20000) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      PumpMessages();
    }
    for (const DWORD end = GetTickCount() + linger; int(end - GetTickCount()) > 0;) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      PumpMessages();
    }
  }

  // The file being received gets a handle without write access: the next WriteFile fails as
  // on a full volume.
  void MakeNextWriteFail(const char* name) {
    ReceiveFileClose();
    Receiver.ReceiveFile = CreateFileA((folder + name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
  }

  FILETIME LastWriteTime(const char* name) const {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA((folder + name).c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
  }
};

// Creation 01D00000:00000001, access 01D00000:00000002, write 01D00000:00000003.
std::string CreateLine(uint64_t size, const char* path) {
  char text[512];
  snprintf(text, sizeof text, "20 1 1D00000 2 1D00000 3 1D00000 %llX %s", (unsigned long long)size, path);
  return text;
}

TEST_F(Reception, DataInPiecesCompletesWithTheAnnouncedTime) {
  HandleCreate(CreateLine(10, "\\Sub\\f.bin").c_str());
  EXPECT_EQ(QueuedLines(), std::vector<std::string>{"CREATE2 0"});
  // While receiving, the file carries BaseTime.
  FILETIME during = LastWriteTime("Sub\\f.bin");
  EXPECT_EQ(during.dwHighDateTime, App.BaseTime.dwHighDateTime);
  Feed("0123");
  EXPECT_TRUE(QueuedLines().empty());
  Feed("456789");
  EXPECT_EQ(QueuedLines(), std::vector<std::string>{"CLOSE 0"});
  EXPECT_EQ(Contents("Sub\\f.bin"), "0123456789");
  FILETIME written = LastWriteTime("Sub\\f.bin");
  EXPECT_EQ(written.dwLowDateTime, 3u);
  EXPECT_EQ(written.dwHighDateTime, 0x1D00000u);
  EXPECT_EQ(Receiver.ReceiveFile, INVALID_HANDLE_VALUE);
  EXPECT_EQ(DataChannel.receiveLength, 0u);
  EXPECT_FALSE(App.IdleRequested);
}

TEST_F(Reception, ZeroByteFileClosesBeforeItsCreateReply) {
  HandleCreate(CreateLine(0, "\\empty").c_str());
  EXPECT_EQ(QueuedLines(), (std::vector<std::string>{"CLOSE 0", "CREATE2 0"}));
  EXPECT_EQ(Contents("empty"), "");
  // A last-write time no file can carry: the warning goes with CLOSE, the file was created.
  int warningsBefore = Log.WarningCount;
  HandleCreate("20 1 1D00000 2 1D00000 0 80000000 0 \\stampless");
  EXPECT_EQ(QueuedLines(), (std::vector<std::string>{"CLOSE 2", "CREATE2 0"}));
  EXPECT_EQ(Log.WarningCount - warningsBefore, 1);
  EXPECT_EQ(Contents("stampless"), "");
}

TEST_F(Reception, BytesBeyondTheAnnouncedSizeAreNotWritten) {
  HandleCreate(CreateLine(5, "\\f.bin").c_str());
  QueuedLines();
  Feed("abcdeXYZ");
  EXPECT_EQ(Contents("f.bin"), "abcde");
  EXPECT_EQ(QueuedLines(), std::vector<std::string>{"CLOSE 0"});
  EXPECT_TRUE(App.IdleRequested);
  EXPECT_EQ(DataChannel.receiveLength, 0u);
  EXPECT_EQ(Receiver.ReceivedBytes, 5u);
}

TEST_F(Reception, WriteFailureAsksForAbortOnceAndSynchronisesAtTheOffset) {
  HandleCreate(CreateLine(100000, "\\f.bin").c_str());
  QueuedLines();
  MakeNextWriteFail("f.bin");
  int errorsBefore = Log.ErrorCount;
  Feed(std::string(3000, 'x'));
  EXPECT_EQ(QueuedLines(), std::vector<std::string>{"ABORT REQUEST"});
  EXPECT_EQ(Receiver.ReceiveResult, 4);
  Feed(std::string(2000, 'y'));
  EXPECT_TRUE(QueuedLines().empty());
  EXPECT_EQ(Receiver.ReceivedBytes, 5000u);
  EXPECT_EQ(DataChannel.receiveLength, 0u);
  EXPECT_EQ(Log.ErrorCount, errorsBefore + 1);

  Receiver.AbortPending = 1;
  Receiver.AbortAt = 6000;
  CheckAbortSynchronization();
  EXPECT_TRUE(QueuedLines().empty());
  Feed(std::string(1000, 'z'));
  CheckAbortSynchronization();
  EXPECT_EQ(QueuedLines(), std::vector<std::string>{"ABORT DONE"});
  EXPECT_FALSE(Receiver.AbortPending);
  EXPECT_EQ(Receiver.ReceiveFile, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(App.IdleRequested);
}

TEST_F(Reception, BytesWithNoFileOpen) {
  // With no file and result 0 the write fails for want of a file.
  Feed("abc");
  EXPECT_EQ(QueuedLines(), std::vector<std::string>{"ABORT REQUEST"});
  // After a file that ended with a non-zero code they are only counted.
  Feed("def");
  EXPECT_TRUE(QueuedLines().empty());
  EXPECT_EQ(Receiver.ReceivedBytes, 6u);
}

// Between two VOKs that agreed on OVERLAP the next file's CREATE and bytes may come while
// this file is still arriving: the CREATE waits until this file has ended, and the bytes
// behind this file's end are the next file's.
class OverlappedReception : public Reception {
 protected:
  void SetUp() override {
    Reception::SetUp();
    App.PeerPipeline = 1;
    App.PeerOverlap = 1;
  }
  // Opens a.bin for 10 bytes and takes its first four, then the CREATE of b.bin (5 bytes).
  void StartTwoFiles() {
    HandleCreate(CreateLine(10, "\\a.bin").c_str());
    Feed("0123");
    EXPECT_EQ(QueuedLines(), std::vector<std::string>{"CREATE2 0"});
    HandleCreate(CreateLine(5, "\\b.bin").c_str());
    EXPECT_TRUE(QueuedLines().empty());
    EXPECT_TRUE(Receiver.CreateHeld);
    EXPECT_STREQ(Receiver.ReceiveName, "a.bin");
  }
};

TEST_F(OverlappedReception, TheNextCreateWaitsForThisFilesEndAndTakesTheBytesBehindIt) {
  StartTwoFiles();
  // The rest of a.bin and the whole of b.bin in one read.
  Feed("456789abcde");
  EXPECT_EQ(QueuedLines(), (std::vector<std::string>{"CLOSE 0", "CREATE2 0", "CLOSE 0"}));
  EXPECT_EQ(Contents("a.bin"), "0123456789");
  EXPECT_EQ(Contents("b.bin"), "abcde");
  EXPECT_FALSE(Receiver.CreateHeld);
  EXPECT_EQ(DataChannel.receiveLength, 0u);
  EXPECT_FALSE(App.IdleRequested);

  // Bytes behind a file whose next CREATE has not come yet wait for it.
  HandleCreate(CreateLine(3, "\\c.bin").c_str());
  Feed("xyz12");
  EXPECT_EQ(QueuedLines(), (std::vector<std::string>{"CREATE2 0", "CLOSE 0"}));
  EXPECT_EQ(DataChannel.receiveLength, 2u);
  HandleCreate(CreateLine(2, "\\d.bin").c_str());
  EXPECT_EQ(QueuedLines(), (std::vector<std::string>{"CREATE2 0", "CLOSE 0"}));
  EXPECT_EQ(Contents("c.bin"), "xyz");
  EXPECT_EQ(Contents("d.bin"), "12");
  EXPECT_FALSE(App.IdleRequested);
}

TEST_F(OverlappedReception, AnAbortedFileDropsOnlyItsOwnBytesAndTheHeldCreateFollowsItsAbortDone) {
  // The write fails on a's first bytes, alone or with the rest of a and all of b behind them.
  const std::vector<std::vector<std::string>> feeds = {{"0123", "456789abcde"}, {"0123456789abcde"}};
  for (const auto& feed : feeds) {
    SCOPED_TRACE(feed.size());
    HandleCreate(CreateLine(10, "\\a.bin").c_str());
    QueuedLines();
    MakeNextWriteFail("a.bin");
    HandleCreate(CreateLine(5, "\\b.bin").c_str());
    EXPECT_TRUE(Receiver.CreateHeld);
    for (const std::string& bytes : feed) Feed(bytes);
    EXPECT_EQ(QueuedLines(), std::vector<std::string>{"ABORT REQUEST"});
    EXPECT_EQ(Receiver.ReceivedBytes, 10u);
    EXPECT_EQ(DataChannel.receiveLength, 5u);
    // The sender's ABORT AT names the whole file: every byte of it was with its socket.
    Receiver.AbortPending = 1;
    Receiver.AbortAt = 10;
    CheckAbortSynchronization();
    EXPECT_EQ(QueuedLines(), (std::vector<std::string>{"ABORT DONE", "CREATE2 0", "CLOSE 0"}));
    EXPECT_EQ(Contents("b.bin"), "abcde");
    EXPECT_FALSE(App.IdleRequested);
    DeleteFileA((folder + "b.bin").c_str());
  }
}

TEST_F(OverlappedReception, WhatWouldEndTheFileBeingReceivedBehindAHeldCreateEndsTheConnection) {
  const std::string verify = "A \\a.bin";
  struct Case {
    const char* what;
    void (*line)(const std::string&);
    std::string text;
  } cases[] = {
      {"a second CREATE", [](const std::string& t) { HandleCreate(t.c_str()); }, CreateLine(5, "\\c.bin")},
      {"RESUME", [](const std::string& t) { HandleResume(t.c_str()); }, "20 1 1D00000 2 1D00000 3 1D00000 A 2 \\a.bin"},
      {"VERIFY", [](const std::string& t) { HandleVerify(t.c_str()); }, verify},
      {"VERIFYSTOP", [](const std::string&) { HandleVerifyStop(); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartTwoFiles();
    c.line(c.text);
    EXPECT_TRUE(App.IdleRequested);
    // The file being received is left as it was, for the end of the connection to close.
    EXPECT_TRUE(ReceiveFileIsOpen());
    EXPECT_STREQ(Receiver.ReceiveName, "a.bin");
    ReceiveFileClose();
    ReceiveStateClear();
    CommandQueueDiscard();
    App.IdleRequested = 0;
  }
}

// Bytes that wait for their CREATE: the next file's and the one behind it, which may come
// before the next file's CREATE is read.
TEST_F(OverlappedReception, MoreThanTwoSmallFilesBehindAnAbortedFileEndsTheConnection) {
  HandleCreate(CreateLine(10, "\\a.bin").c_str());
  MakeNextWriteFail("a.bin");
  Feed("0123");
  Feed(std::string(6, 'x') + std::string(2 * 1048576, 'y'));
  EXPECT_FALSE(App.IdleRequested);
  Feed("z");
  EXPECT_TRUE(App.IdleRequested);
  EXPECT_EQ(DataChannel.receiveLength, 0u);
}

TEST_F(Reception, CompletionReportsTimeAndAttributeFailuresAsBits) {
  struct Case {
    bool handleCanSetTimes;
    bool fileStaysThere;
    const char* close;
    int warnings;
  } cases[] = {
      {true, true, "CLOSE 0", 0},
      {false, true, "CLOSE 2", 1},
      {true, false, "CLOSE 1", 1},
      {false, false, "CLOSE 3", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.close);
    WriteFileBytes("done.bin", "x");
    std::string path = folder + "done.bin";
    strcpy(Receiver.ReceivePath, c.fileStaysThere ? path.c_str() : (folder + "gone\\done.bin").c_str());
    Receiver.ReceiveResult = 0;
    Receiver.ReceiveAttributes = 0x02;
    Receiver.ReceiveTimes[2].dwHighDateTime = 0x1D00000;
    // An event handle stands for a file whose times cannot be set.
    Receiver.ReceiveFile = c.handleCanSetTimes
                               ? CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, 0, nullptr)
                               : CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(Receiver.ReceiveFile, INVALID_HANDLE_VALUE);
    int warningsBefore = Log.WarningCount;
    CompleteReception();
    EXPECT_EQ(QueuedLines(), std::vector<std::string>{c.close});
    EXPECT_EQ(Log.WarningCount - warningsBefore, c.warnings);
    if (c.fileStaysThere) {
      // Wine keeps hidden, system and read-only; it reports every file as archive.
      EXPECT_EQ(GetFileAttributesA(path.c_str()) & 0x07, 0x02u);
    }
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

std::string Pattern(size_t length) {
  std::string text(length, '\0');
  for (size_t i = 0; i < length; ++i) text[i] = char((i * 7 + 3) & 0xFF);
  return text;
}

std::string LettersOf(const std::string& bytes) {
  Sha1Context context;
  Sha1Init(context);
  Sha1Update(context, bytes.data(), bytes.size());
  uint8_t digest[20];
  Sha1Final(digest, context);
  char letters[41];
  DigestLettersEncode(digest, letters);
  return letters;
}

// The digest runs on threads of its own and its end arrives as a message: nothing is queued
// before the window thread takes it, then exactly one reply, and the file is closed.
TEST_F(Reception, VerifyAnswersOnceWhenItsDigestEnds) {
  std::string bytes = Pattern(2 * DigestReadSize + 300000);
  WriteFileBytes("part.bin", bytes);
  StampBaseTime("part.bin");
  const uint64_t read = DigestReadSize;
  struct Case {
    uint64_t length;
    std::string reply;
  } cases[] = {
      {0, "VERIFY2 0 NKDJKDOOFOGLELANDCFFLPOPJFGABIJAKPNIAHAJ"},
      {300000, "VERIFY2 0 " + LettersOf(bytes.substr(0, 300000))},
      {read, "VERIFY2 0 " + LettersOf(bytes.substr(0, read))},
      {read + 1, "VERIFY2 0 " + LettersOf(bytes.substr(0, read + 1))},
      {bytes.size(), "VERIFY2 0 " + LettersOf(bytes)},
      // Longer than the file: the third read ends early, after two buffers were filled.
      {bytes.size() + 1, "VERIFY2 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    HandleVerify(FormatText("%llX \\part.bin", (unsigned long long)c.length));
    ASSERT_TRUE(Receiver.ReceiverVerifyPending);
    EXPECT_TRUE(DigestRunning(ReceiverDigest));
    EXPECT_TRUE(QueuedLines().empty());
    PumpUntilDigestEnds(50);
    EXPECT_FALSE(Receiver.ReceiverVerifyPending);
    EXPECT_FALSE(DigestRunning(ReceiverDigest));
    EXPECT_EQ(QueuedLines(), std::vector<std::string>{c.reply});
    EXPECT_EQ(Receiver.ReceiveFile, INVALID_HANDLE_VALUE);
  }
  HandleVerify("10 \\missing.bin");
  EXPECT_FALSE(Receiver.ReceiverVerifyPending);
  EXPECT_FALSE(DigestRunning(ReceiverDigest));
  EXPECT_EQ(QueuedLines(), std::vector<std::string>{"VERIFY2 1"});
}

TEST_F(Reception, VerifyDigestsOnlyAPartialFile) {
  WriteFileBytes("done.bin", "hunter2");
  WriteFileBytes("part.bin", "hunter2");
  StampBaseTime("part.bin");
  // Any last-write time other than BaseTime marks a finished file, whatever the length asked.
  for (const char* line : {"1 \\done.bin", "7 \\done.bin", "0 \\done.bin"}) {
    SCOPED_TRACE(line);
    HandleVerify(line);
    EXPECT_FALSE(Receiver.ReceiverVerifyPending);
    EXPECT_EQ(QueuedLines(), std::vector<std::string>{"VERIFY2 1"});
    EXPECT_EQ(Receiver.ReceiveFile, INVALID_HANDLE_VALUE);
  }
  HandleVerify("1 \\part.bin");
  PumpUntilDigestEnds();
  EXPECT_EQ(QueuedLines(), std::vector<std::string>{"VERIFY2 0 " + LettersOf("h")});
  // The finished file is not held open: it can be deleted at once.
  EXPECT_TRUE(DeleteFileA((folder + "done.bin").c_str()));
}

// A digest abandoned while its threads read and hash (VERIFYSTOP, a new VERIFY, CREATE,
// RESUME) leaves no reply behind, not even one whose end was already posted, and no thread
// holding the file; the next VERIFY gets its own digest.
TEST_F(Reception, VerifyAbandonedMidDigestLeavesNoReplyAndTheNextOneIsRight) {
  std::string bytes = Pattern(48 * DigestReadSize);
  WriteFileBytes("part.bin", bytes);
  StampBaseTime("part.bin");
  const std::string whole = FormatText("%llX \\part.bin", (unsigned long long)bytes.size());

  HandleVerify(whole.c_str());
  ASSERT_TRUE(DigestRunning(ReceiverDigest));
  Sleep(5);
  HandleVerifyStop();
  EXPECT_FALSE(Receiver.ReceiverVerifyPending);
  EXPECT_FALSE(DigestRunning(ReceiverDigest));
  EXPECT_EQ(Receiver.ReceiveFile, INVALID_HANDLE_VALUE);
  PumpUntilDigestEnds(300);
  EXPECT_TRUE(QueuedLines().empty());

  // Stopped after its end was posted, before the window thread took it.
  HandleVerify("3E8 \\part.bin");
  Sleep(200);
  HandleVerifyStop();
  PumpUntilDigestEnds(300);
  EXPECT_TRUE(QueuedLines().empty());

  // A new VERIFY replaces the one in progress: one reply, the new one's.
  HandleVerify(whole.c_str());
  Sleep(5);
  HandleVerify("927C0 \\part.bin");
  PumpUntilDigestEnds(300);
  EXPECT_EQ(QueuedLines(), std::vector<std::string>{"VERIFY2 0 " + LettersOf(bytes.substr(0, 600000))});

  // RESUME of the same file, while its digest runs, continues it: the digest is gone first.
  HandleVerify(whole.c_str());
  Sleep(5);
  HandleResume(FormatText("20 1 1D00000 2 1D00000 3 1D00000 %llX %llX \\part.bin",
                          (unsigned long long)bytes.size() + 5, (unsigned long long)bytes.size()));
  EXPECT_FALSE(DigestRunning(ReceiverDigest));
  PumpUntilDigestEnds(300);
  EXPECT_EQ(QueuedLines(), std::vector<std::string>{"CREATE2 0"});
  ReceiveFileClose();
  StampBaseTime("part.bin");

  // CREATE of the same file, while its digest runs, replaces it.
  HandleVerify(whole.c_str());
  Sleep(5);
  HandleCreate("20 1 1D00000 2 1D00000 3 1D00000 3 \\part.bin");
  EXPECT_FALSE(DigestRunning(ReceiverDigest));
  PumpUntilDigestEnds(300);
  EXPECT_EQ(QueuedLines(), std::vector<std::string>{"CREATE2 0"});
  Feed("new");
  EXPECT_EQ(QueuedLines(), std::vector<std::string>{"CLOSE 0"});
  EXPECT_EQ(Contents("part.bin"), "new");
  // The file is not held open: it can be deleted at once.
  EXPECT_TRUE(DeleteFileA((folder + "part.bin").c_str()));
}

TEST_F(Reception, SenderHalfComputesTheLocalDigest) {
  std::string bytes = Pattern(DigestReadSize + 300000);
  WriteFileBytes("local.bin", bytes);
  for (uint64_t length : {uint64_t(300000), uint64_t(bytes.size()), uint64_t(bytes.size() + 1)}) {
    SCOPED_TRACE(length);
    Sender.SendFile = CreateFileA((folder + "local.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    Sender.SendVerifyLength = length;
    Sender.SendVerifiedBytes = 0;
    Sender.ResumeChoice = -1;
    Sender.SenderVerifyPending = 1;
    SenderDigestStart();
    EXPECT_TRUE(Sender.SenderVerifyPending);
    EXPECT_EQ(Sender.ResumeChoice, -1);
    DigestsAwait();
    EXPECT_FALSE(Sender.SenderVerifyPending);
    EXPECT_FALSE(DigestRunning(SenderDigest));
    if (length <= bytes.size()) {
      EXPECT_EQ(Sender.ResumeChoice, 0);
      EXPECT_EQ(Sender.SendVerifiedBytes, length);
      char letters[41];
      DigestLettersEncode(Sender.LocalDigest, letters);
      EXPECT_EQ(letters, LettersOf(bytes.substr(0, length)));
    } else {
      EXPECT_EQ(Sender.ResumeChoice, 1);
    }
    CloseHandle(Sender.SendFile);
    Sender.SendFile = INVALID_HANDLE_VALUE;
  }
}

TEST_F(Reception, ResumeContinuesAtTheOffsetAndRefusesOneAtTheSize) {
  WriteFileBytes("r.bin", "01234");
  StampBaseTime("r.bin");
  HandleResume("20 1 1D00000 2 1D00000 3 1D00000 A 5 \\r.bin");
  EXPECT_EQ(QueuedLines(), std::vector<std::string>{"CREATE2 0"});
  EXPECT_EQ(Receiver.ReceivedBytes, 5u);
  Feed("56789");
  EXPECT_EQ(QueuedLines(), std::vector<std::string>{"CLOSE 0"});
  EXPECT_EQ(Contents("r.bin"), "0123456789");

  HandleResume("20 1 1D00000 2 1D00000 3 1D00000 A A \\r.bin");
  EXPECT_TRUE(App.IdleRequested);
  EXPECT_TRUE(QueuedLines().empty());
  App.IdleRequested = 0;
  HandleResume("20 1 1D00000 2 1D00000 3 1D00000 A 5 \\absent.bin");
  EXPECT_EQ(QueuedLines(), std::vector<std::string>{"CREATE2 16"});
}

// A finished file (any last-write time but BaseTime) is never continued: re-stamped, its
// content would be open to VERIFY one growing prefix at a time.
TEST_F(Reception, ResumeOfAFinishedFileIsRefusedAndLeavesItAsItWas) {
  WriteFileBytes("done.bin", "finished content");
  std::string path = folder + "done.bin";
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME written = {0x2B6E3000u, 0x01CC0D5Du};  // 2011
  SetFileTime(file, nullptr, nullptr, &written);
  CloseHandle(file);
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
  DWORD attributes = GetFileAttributesA(path.c_str());

  // The offsets an attacker would try: the start, inside, the end of what the file holds.
  for (const char* offset : {"0", "3", "10"}) {
    SCOPED_TRACE(offset);
    HandleResume(FormatText("20 1 1D00000 2 1D00000 3 1D00000 3F8 %s \\done.bin", offset));
    EXPECT_EQ(QueuedLines(), std::vector<std::string>{"CREATE2 16"});
    EXPECT_EQ(Receiver.ReceiveFile, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(App.IdleRequested);
    Feed("XXXX");
  }
  EXPECT_EQ(Contents("done.bin"), "finished content");
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, written.dwLowDateTime);
  EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, written.dwHighDateTime);
  EXPECT_EQ(data.dwFileAttributes, attributes);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  HandleVerify("4 \\done.bin");
  EXPECT_EQ(QueuedLines(), std::vector<std::string>{"VERIFY2 1"});
}

TEST_F(Reception, RefusedPathsCreateNothingAndGetNoReply) {
  const char* lines[] = {"20 0 0 0 0 0 0 1 \\..\\escape.bin", "20 0 0 0 0 0 0 1 \\CON",
                         "20 0 0 0 0 0 0 1 \\a:b", "20 0 0 0 0 0 0 1 no-backslash", "20 0 0 0 0 0"};
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    App.IdleRequested = 0;
    HandleCreate(line);
    EXPECT_TRUE(App.IdleRequested);
    EXPECT_TRUE(QueuedLines().empty());
    EXPECT_EQ(Receiver.ReceiveFile, INVALID_HANDLE_VALUE);
  }
}

}  // namespace
