// The sender's transmission: resume verification, the data read into the DataChannel's
// send buffer, completion, abort offsets and local failures.
#include "send_fixture.h"
#include "loopback_pair.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "connection/command_queue.h"
#include "net/socket_endpoint.h"
#include "net/socket_selection.h"
#include "program/command_dispatch.h"
#include "digest/digest_job.h"
#include "send/prompt_window.h"
#include "send/send_pump.h"
#include "send/sender_state.h"
#include "send/send_file.h"
#include "ui/main_window.h"
#include <commctrl.h>
#include <cstring>

using Lines = std::vector<std::string>;

class SendTransmissionTest : public SendFixture {
 protected:
  // Takes the file through DIR and an absent answer up to the CREATE line.
  void TakeToCreate(const std::string& name, size_t size) {
    MakeFile(name, size);
    QueueEntry(Path(name));
    SendPump();
    Sender.DirReply = 0;
    SendPump();
    ASSERT_EQ(App.SendState, AwaitCreateReply);
    TakeLines();
  }
  void TakeToSending(const std::string& name, size_t size) {
    TakeToCreate(name, size);
    Sender.CreateReply = 0;
    SendPump();
  }
  // The receiver holds 2000 bytes of a 5000-byte file, stamped with its BASETIME.
  void TakeToVerifying() {
    MakeFile("r.bin", 5000);
    QueueEntry(Path("r.bin"));
    SendPump();
    TakeLines();
    AnswerExists(2000, App.PeerBaseTime, 0x20);
    SendPump();
    ASSERT_EQ(App.SendState, Verifying);
  }
  // A file listed with 5000 bytes that has 100 left when its first chunk is read.
  void TakeShrunkFileToItsRead() {
    MakeFile("shrinks.bin", 5000);
    QueueEntry(Path("shrinks.bin"));
    SendPump();
    MakeFile("shrinks.bin", 100);
    Sender.DirReply = 0;
    SendPump();
    Sender.CreateReply = 0;
    SendPump();
    SendPump();
  }
  // What the socket layer would do: hand every waiting byte over.
  std::string Drain() {
    std::string bytes(DataChannel.sendBuffer, DataChannel.sendLength);
    DataChannel.sendLength = 0;
    return bytes;
  }
  std::string Expected(size_t from, size_t to) {
    std::string bytes;
    for (size_t i = from; i < to; ++i) bytes += static_cast<char>(i * 7 + 3);
    return bytes;
  }
  bool Has(const std::string& text) { return LogText().find(text) != std::string::npos; }
};

TEST_F(SendTransmissionTest, TransmissionVerifyStartsWithTheReceiversSize) {
  TakeToVerifying();
  std::string below = scratch.substr(2, scratch.size() - 3);
  EXPECT_EQ(TakeLines(), (Lines{"VERIFY 7D0 " + below + "\\r.bin"}));
  EXPECT_EQ(Sender.SendVerifyLength, 2000u);
  EXPECT_TRUE(Sender.SenderVerifyPending);
  EXPECT_EQ(Sender.ResumeChoice, -1);
  EXPECT_EQ(Sender.VerifyReply, -1);
  EXPECT_NE(Sender.SendFile, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Shown(Main.ResumeNowButton));
  EXPECT_TRUE(Shown(Main.DontResumeButton));
  EXPECT_EQ(ControlText(Main.SendingLine), "Verifying r.bin");
}

TEST_F(SendTransmissionTest, TransmissionVerificationOutcomes) {
  enum Outcome { Stay, Failed, Prompted, Resumed };
  struct Case {
    const char* what;
    int resumeChoice;
    int verifyReply;
    bool digestsEqual;
    Outcome outcome;
  };
  const Case cases[] = {
      {"nothing yet", -1, -1, true, Stay},
      {"local digest only", 0, -1, true, Stay},
      {"remote digest only", -1, 0, true, Stay},
      {"equal digests", 0, 0, true, Resumed},
      {"different digests", 0, 0, false, Prompted},
      {"Resume Now while hashing", 2, -1, true, Resumed},
      {"Don't Resume", 3, -1, true, Prompted},
      {"local read failed", 1, -1, true, Failed},
      {"receiver failed while hashing", -1, 1, true, Failed},
  };
  std::string below = scratch.substr(2, scratch.size() - 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartOver();
    std::memset(&Log, 0, sizeof Log);
    TakeToVerifying();
    TakeLines();
    Sender.ResumeChoice = c.resumeChoice;
    Sender.VerifyReply = c.verifyReply;
    Sender.LocalDigest[7] = 0x11;
    Sender.RemoteDigest[7] = c.digestsEqual ? 0x11 : 0x12;
    SendPump();
    Lines lines = TakeLines();
    if (c.outcome == Stay) {
      EXPECT_EQ(App.SendState, Verifying);
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "VERIFYSTOP");
    EXPECT_FALSE(Sender.SenderVerifyPending);
    EXPECT_FALSE(Shown(Main.ResumeNowButton));
    EXPECT_FALSE(Shown(Main.DontResumeButton));
    switch (c.outcome) {
      case Failed:
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_TRUE(Has("Error: Verify failed. r.bin"));
        EXPECT_EQ(Log.ErrorCount, 1);
        EXPECT_EQ(App.SendState, SendIdle);
        EXPECT_TRUE(ListEntries().empty());
        EXPECT_EQ(Sender.SendFile, INVALID_HANDLE_VALUE);
        break;
      case Prompted:
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_EQ(App.SendState, AwaitChoice);
        EXPECT_EQ(Sender.DirReply, 1);
        EXPECT_EQ(Sender.SendFile, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(IsWindowVisible(App.ExistingFilePrompt));
        EXPECT_FALSE(IsWindowEnabled(Prompt.AllFilesBox));
        ShowWindow(App.ExistingFilePrompt, SW_HIDE);
        break;
      case Resumed: {
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1].rfind("RESUME 20 ", 0), 0u) << lines[1];
        EXPECT_NE(lines[1].find(" 1388 7D0 " + below + "\\r.bin"), std::string::npos) << lines[1];
        EXPECT_EQ(App.SendState, AwaitCreateReply);
        EXPECT_EQ(Sender.BytesToRead, 3000u);
        Sender.CreateReply = 0;
        SendPump();
        EXPECT_TRUE(Has("Transmission resumed. " + Path("r.bin")));
        SendPump();
        EXPECT_EQ(Drain(), Expected(2000, 5000));
        break;
      }
      default:
        break;
    }
  }
}

// A click on a resume button that comes after both digests arrived, but before the sender's
// next step, does not decide: the digests do.
TEST_F(SendTransmissionTest, TransmissionDigestsDecideOverALateClick) {
  struct Case {
    const char* what;
    HWND* button;
    bool digestsEqual;
    bool resumed;
  };
  const Case cases[] = {
      {"Resume Now, digests differ", &Main.ResumeNowButton, false, false},
      {"Resume Now, digests equal", &Main.ResumeNowButton, true, true},
      {"Don't Resume, digests equal", &Main.DontResumeButton, true, true},
      {"Don't Resume, digests differ", &Main.DontResumeButton, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartOver();
    TakeToVerifying();
    TakeLines();
    DigestsAwait();
    ASSERT_EQ(Sender.ResumeChoice, 0);
    std::memcpy(Sender.RemoteDigest, Sender.LocalDigest, 20);
    if (!c.digestsEqual) Sender.RemoteDigest[19] ^= 1;
    Sender.VerifyReply = 0;
    SendMessageA(App.MainWindow, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(*c.button));
    SendPump();
    Lines lines = TakeLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "VERIFYSTOP");
    EXPECT_EQ(lines.size() == 2 && lines[1].rfind("RESUME ", 0) == 0, c.resumed);
    EXPECT_EQ(App.SendState, c.resumed ? AwaitCreateReply : AwaitChoice);
    EXPECT_EQ(IsWindowVisible(App.ExistingFilePrompt) != 0, !c.resumed);
    ShowWindow(App.ExistingFilePrompt, SW_HIDE);
  }
}

TEST_F(SendTransmissionTest, TransmissionDataInChunksBelowTwoMiB) {
  const size_t size = 3 * 1048576 + 5;
  TakeToSending("big.bin", size);
  EXPECT_EQ(App.SendState, SendingData);
  EXPECT_EQ(ControlText(Main.SendingLine), "3145733 Byte: big.bin");
  std::string received;
  SendPump();
  EXPECT_EQ(DataChannel.sendLength, 1048576u);
  SendPump();  // the buffer still holds 1 MiB: nothing more is read
  EXPECT_EQ(DataChannel.sendLength, 1048576u);
  // Half drained: less than 1 MiB waits, so another chunk goes behind it.
  std::string first = Drain();
  DataChannel.sendLength = 0;
  received += first.substr(0, 524288);
  std::memmove(DataChannel.sendBuffer, first.data() + 524288, 524288);
  DataChannel.sendLength = 524288;
  SendPump();
  EXPECT_EQ(DataChannel.sendLength, 524288u + 1048576u);
  for (int i = 0; i < 10 && App.SendState == SendingData; ++i) {
    received += Drain();
    SendPump();
  }
  EXPECT_EQ(received, Expected(0, size));
  EXPECT_EQ(App.SendState, AwaitClose);
  EXPECT_EQ(Sender.SendFile, INVALID_HANDLE_VALUE);
  EXPECT_EQ(SendMessageA(Main.SendingProgress, PBM_GETPOS, 0, 0), 100);

  Sender.CloseReply = 3;
  SendPump();
  EXPECT_TRUE(Has("Warning: Unable to set a file's attributes. " + Path("big.bin")));
  EXPECT_TRUE(Has("Warning: Unable to set time stamp. " + Path("big.bin")));
  EXPECT_TRUE(Has("Transmission completed. " + Path("big.bin")));
  EXPECT_EQ(Log.WarningCount, 2);
  EXPECT_EQ(Log.ErrorCount, 0);
  EXPECT_EQ(App.SendState, SendIdle);
  EXPECT_TRUE(ListEntries().empty());
}

// "Clear SendList" while a file is sent: finishing that file removes nothing dropped since,
// also not a second drop of the same path.
TEST_F(SendTransmissionTest, TransmissionClearedListKeepsEntriesDroppedDuringTheFile) {
  MakeFile("b.bin", 20);
  TakeToSending("a.bin", 10);
  ASSERT_EQ(App.SendState, SendingData);
  SendMessageA(App.MainWindow, WM_COMMAND, MAKEWPARAM(40011, 1), 0);
  ASSERT_TRUE(ListEntries().empty());
  QueueEntry(Path("a.bin"));
  QueueEntry(Path("b.bin"));
  SendPump();
  EXPECT_EQ(Drain(), Expected(0, 10));
  SendPump();
  ASSERT_EQ(App.SendState, AwaitClose);
  Sender.CloseReply = 0;
  SendPump();
  EXPECT_TRUE(Has("Transmission completed. " + Path("a.bin")));
  EXPECT_EQ(ListEntries(), (Lines{Path("a.bin"), Path("b.bin")}));
  // A refused file after the list was emptied: nothing is removed either.
  TakeLines();
  SendPump();
  ASSERT_EQ(App.SendState, AwaitDirReply);
  SendMessageA(App.MainWindow, WM_COMMAND, MAKEWPARAM(40011, 1), 0);
  QueueEntry(Path("b.bin"));
  Sender.DirReply = 0;
  SendPump();
  Sender.CreateReply = 8;
  SendPump();
  EXPECT_TRUE(Has("Error: Unable to create. " + Path("a.bin")));
  EXPECT_EQ(ListEntries(), (Lines{Path("b.bin")}));
  // The entry itself goes once its file is done.
  TakeLines();
  SendPump();
  Sender.DirReply = 0;
  SendPump();
  Sender.CreateReply = 0;
  SendPump();
  SendPump();
  EXPECT_EQ(Drain(), Expected(0, 20));
  SendPump();
  Sender.CloseReply = 0;
  SendPump();
  EXPECT_TRUE(Has("Transmission completed. " + Path("b.bin")));
  EXPECT_TRUE(ListEntries().empty());
}

TEST_F(SendTransmissionTest, TransmissionEmptyFileIsNeverOpened) {
  TakeToCreate("empty.txt", 0);
  EXPECT_EQ(Sender.SendFile, INVALID_HANDLE_VALUE);
  // The receiver answers CLOSE before CREATE2 for an empty file.
  Sender.CloseReply = 0;
  Sender.CreateReply = 0;
  SendPump();
  EXPECT_EQ(App.SendState, AwaitClose);
  SendPump();
  EXPECT_TRUE(Has("Transmission completed. " + Path("empty.txt")));
  EXPECT_EQ(App.SendState, SendIdle);
}

TEST_F(SendTransmissionTest, TransmissionCreateRefused) {
  struct Case { int code; const char* message; };
  const Case cases[] = {{8, "Error: Unable to create. "}, {16, "Error: Unable to update. "}};
  for (const Case& c : cases) {
    std::memset(&Log, 0, sizeof Log);
    TakeToCreate("f.bin", 10);
    Sender.CreateReply = c.code;
    SendPump();
    EXPECT_TRUE(Has(c.message + Path("f.bin"))) << LogText();
    EXPECT_EQ(Log.ErrorCount, 1);
    EXPECT_EQ(App.SendState, SendIdle);
    EXPECT_EQ(Sender.SendFile, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(ListEntries().empty());
  }
}

TEST_F(SendTransmissionTest, TransmissionAbortNamesTheBytesHandedToTheSocket) {
  struct Case {
    const char* what;
    bool peerRequests;  // ABORT REQUEST from the receiver, else the data channel drops
    const char* abortLine;
  };
  const Case cases[] = {
      {"request with 3 MiB read and 1.5 MiB still waiting", true, "ABORT AT 1572864"},
      {"data channel lost after one chunk", false, "ABORT AT 1048576"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(&Log, 0, sizeof Log);
    SenderStateClear();
    DataChannel.state = Connected;
    TakeToSending("ten.bin", 10 * 1048576);
    SendPump();
    Drain();
    if (c.peerRequests) {
      SendPump();
      DataChannel.sendLength = 524288;  // the socket took the first half of chunk two
      SendPump();
      ASSERT_EQ(DataChannel.sendLength, 1572864u);
      Sender.BytesToRead += DataChannel.sendLength;  // as the dispatcher folds them back
      DataChannel.sendLength = 0;
      Sender.AbortRequested = 1;
    } else {
      DataChannel.state = ClosedByPeer;
    }
    SendPump();
    EXPECT_EQ(TakeLines(), (Lines{c.abortLine}));
    EXPECT_TRUE(Has("Error: Transmission aborted. " + Path("ten.bin")));
    EXPECT_EQ(Log.ErrorCount, 1);
    EXPECT_EQ(App.SendState, AwaitAbortDone);
    EXPECT_EQ(ControlText(Main.SendingLine), "Waiting for Synchronize.");
    EXPECT_EQ(Sender.SendFile, INVALID_HANDLE_VALUE);
    if (!c.peerRequests) {
      EXPECT_EQ(DataChannel.lastError, ErrorWrongState);
    }
    SendPump();
    EXPECT_EQ(App.SendState, AwaitAbortDone);
    EXPECT_EQ(ListEntries().size(), 1u);
    Sender.AbortDone = 1;
    SendPump();
    EXPECT_EQ(App.SendState, SendIdle);
    EXPECT_TRUE(ListEntries().empty());
  }
}

TEST_F(SendTransmissionTest, TransmissionAbortAfterTheLastByteAndOnShrunkFile) {
  TakeToSending("small.bin", 100);
  SendPump();
  Drain();
  SendPump();
  ASSERT_EQ(App.SendState, AwaitClose);
  Sender.AbortRequested = 1;
  SendPump();
  EXPECT_EQ(TakeLines(), (Lines{"ABORT AT 100"}));
  EXPECT_EQ(App.SendState, AwaitAbortDone);

  // A file that shrank after it was listed cannot be read to its listed size.
  Sender.AbortDone = 1;
  SendPump();
  std::memset(&Log, 0, sizeof Log);
  TakeShrunkFileToItsRead();
  EXPECT_TRUE(Has("Error: Unable to read. " + Path("shrinks.bin")));
  EXPECT_TRUE(Has("Error: Transmission aborted. " + Path("shrinks.bin")));
  Lines lines = TakeLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "ABORT AT 0");
  EXPECT_EQ(DataChannel.sendLength, 0u);
}

// The receiver's ABORT REQUEST can cross the ABORT AT of a file the sender gave up itself:
// it is that same abort, not a second request that ends the connection.
TEST_F(SendTransmissionTest, TransmissionAbortRequestCrossingALocalFailureIsTheSameAbort) {
  TakeShrunkFileToItsRead();
  ASSERT_EQ(App.SendState, AwaitAbortDone);
  EXPECT_EQ(TakeLines().back(), "ABORT AT 0");
  DispatchCommandLine("ABORT REQUEST");
  EXPECT_EQ(App.IdleRequested, 0);
  EXPECT_EQ(Sender.BytesToRead, 5000u);
  DispatchCommandLine("ABORT DONE");
  SendPump();
  EXPECT_EQ(App.SendState, SendIdle);
  EXPECT_TRUE(ListEntries().empty());
  EXPECT_EQ(Log.ErrorCount, 2);  // the read and the abort, once each
  // A second request of the receiver's own is still refused.
  DispatchCommandLine("ABORT REQUEST");
  EXPECT_EQ(App.IdleRequested, 1);
}

// Between two VOKs that pipeline, a small file's bytes follow its CREATE at once. One that
// cannot be read whole is not offered at all: a receiver whose CREATE of it failed would drop
// that many bytes of the next file, which then follow.
TEST_F(SendTransmissionTest, TransmissionPipelinedFileThatCannotBeReadWholeIsNotOffered) {
  App.PeerPipeline = 1;
  MakeFile("shrinks.bin", 5000);
  QueueEntry(Path("shrinks.bin"));
  SendPump();
  TakeLines();
  MakeFile("shrinks.bin", 100);
  Sender.DirReply = 0;
  SendPump();
  EXPECT_TRUE(Has("Error: Unable to read. " + Path("shrinks.bin"))) << LogText();
  EXPECT_EQ(Log.ErrorCount, 1);
  EXPECT_EQ(TakeLines(), Lines{});
  EXPECT_EQ(DataChannel.sendLength, 0u);
  EXPECT_EQ(App.SendState, SendIdle);
  EXPECT_EQ(Sender.SendFile, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(ListEntries().empty());

  // A file read whole goes with its CREATE.
  MakeFile("whole.bin", 100);
  QueueEntry(Path("whole.bin"));
  SendPump();
  TakeLines();
  Sender.DirReply = 0;
  SendPump();
  const Lines lines = TakeLines();
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines.empty() ? "" : lines[0].substr(0, 7), "CREATE ");
  EXPECT_EQ(Drain(), Expected(0, 100));
  EXPECT_EQ(Sender.DataWithCreate, 1);
  SendPump();
  EXPECT_EQ(App.SendState, AwaitClose);
  App.PeerPipeline = 0;
}

TEST_F(SendTransmissionTest, TransmissionClosingTheFileRestoresItsAccessTimeAndKeepsItsAttributes) {
  const DWORD attributeSets[] = {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN,
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_SYSTEM};
  int n = 0;
  for (DWORD attributes : attributeSets) {
    SCOPED_TRACE(attributes);
    StartOver();
    const std::string name = "t" + std::to_string(n++) + ".bin";
    TakeToSending(name, 10);
    ASSERT_NE(Sender.SendFile, INVALID_HANDLE_VALUE);
    SetFileAttributesA(Path(name).c_str(), attributes);
    // As if reading had moved the last-access time on since the entry was taken: the read
    // handle gives it back when it closes, and a lookup by the path does when it could not.
    const FILETIME taken[] = {LocalTimeToUtc(2001, 2, 3, 4, 5, 6), LocalTimeToUtc(2002, 3, 4, 5, 6, 7)};
    for (int by = 0; by < 2; ++by) {
      Sender.LocalTimes[1] = taken[by];
      if (by == 0) CloseSendFile();
      else RestoreAccessTime();
      EXPECT_EQ(Sender.SendFile, INVALID_HANDLE_VALUE);
      WIN32_FIND_DATAA found;
      HANDLE search = FindFirstFileA(Path(name).c_str(), &found);
      ASSERT_NE(search, INVALID_HANDLE_VALUE);
      FindClose(search);
      EXPECT_EQ(CompareFileTime(&found.ftLastAccessTime, &taken[by]), 0) << by;
      EXPECT_EQ(found.dwFileAttributes, attributes) << by;
    }
    CloseSendFile();  // closing twice is harmless
    SetFileAttributesA(Path(name).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// A chunk that the socket takes whole brings no write notification: the next one is read at
// once, on another turn of the main loop, and not at the next tick (a file of a few MiB took
// 50 ms a chunk).
TEST_F(SendTransmissionTest, TransmissionChunkTheSocketTookWholeIsFollowedAtOnce) {
  LoopbackPair pair = ConnectLoopbackPair();
  ASSERT_NE(pair.accepted, INVALID_SOCKET);
  int room = 8 * 1048576;
  setsockopt(pair.accepted, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&room), sizeof room);
  DataChannel.socket = pair.accepted;
  ASSERT_EQ(EndpointSelect(DataChannel, FD_READ | FD_CLOSE), 0);
  TakeToSending("three.bin", 2 * 1048576 + 5);
  ASSERT_EQ(App.SendState, SendingData);
  MSG message;
  while (PeekMessageA(&message, App.MainWindow, WM_NULL, WM_NULL, PM_REMOVE)) {
  }
  SendPump();
  EXPECT_EQ(DataChannel.sendLength, 0u);
  EXPECT_EQ(Sender.BytesToRead, 1048576u + 5);
  EXPECT_TRUE(PeekMessageA(&message, App.MainWindow, WM_NULL, WM_NULL, PM_REMOVE));
  SelectionForget(DataChannel);
  DataChannel.socket = INVALID_SOCKET;
  closesocket(pair.accepted);
  closesocket(pair.peer);
}

// The pump hands its lines to the CommandChannel at once, and asks for another turn of the
// main loop only when its next step can run without a reply.
TEST_F(SendTransmissionTest, TransmissionPumpHandsLinesOverAndAsksForAnotherTurn) {
  auto anotherTurn = [] {
    MSG message;
    bool posted = false;
    while (PeekMessageA(&message, App.MainWindow, WM_NULL, WM_NULL, PM_REMOVE)) posted = true;
    return posted;
  };
  anotherTurn();
  MakeFile("a.bin", 10);
  MakeFile("b.bin", 10);
  QueueEntry(Path("a.bin"));
  QueueEntry(Path("b.bin"));
  SendPump();
  EXPECT_EQ(CommandQueue.queuedLength, 0u);
  ASSERT_GT(CommandChannel.sendLength, 0u);
  EXPECT_EQ(std::string(CommandChannel.sendBuffer, 4), "DIR ");
  EXPECT_FALSE(anotherTurn());  // DIR2 is awaited
  SendPump();
  EXPECT_FALSE(anotherTurn());
  Sender.DirReply = 0;
  SendPump();
  EXPECT_FALSE(anotherTurn());  // CREATE2 is awaited
  Sender.CreateReply = 0;
  SendPump();
  EXPECT_EQ(App.SendState, SendingData);
  EXPECT_TRUE(anotherTurn());
  SendPump();
  EXPECT_FALSE(anotherTurn());  // the socket layer's notification comes next
  Drain();
  SendPump();
  EXPECT_EQ(App.SendState, AwaitClose);
  EXPECT_FALSE(anotherTurn());
  Sender.CloseReply = 0;
  SendPump();
  EXPECT_TRUE(anotherTurn());  // the next entry can be taken at once
  TakeLines();
  SendPump();
  EXPECT_EQ(App.SendState, AwaitDirReply);
  EXPECT_EQ(ListEntries(), (Lines{Path("b.bin")}));
}
