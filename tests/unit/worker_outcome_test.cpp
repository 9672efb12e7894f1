// The worker threads on a real loopback socket, their end report held back in the queue:
// a worker that ended by itself has its outcome acted on when the window thread stops it
// (a completed file, a failed write, a failed read); the threads kept between the files of a
// connection, a late report of one file doing nothing to the next, and ended by the reset;
// and the sending line while a worker sends to a peer that has stopped reading.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <tlhelp32.h>
#include <cstring>
#include <string>
#include <vector>
#include <initializer_list>
#include "test_program.h"
#include "loopback_pair.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "connection/command_queue.h"
#include "net/socket_endpoint.h"
#include "net/worker_reports.h"
#include "receive/files.h"
#include "receive/receive_state.h"
#include "receive/receive_worker.h"
#include "send/send_pump.h"
#include "send/send_worker.h"
#include "send/sender_state.h"
#include "send/transmission.h"
#include "ui/main_window.h"

namespace {

constexpr uint32_t FileSize = 2 << 20;  // 0x200000: large enough for a worker

class WorkerOutcome : public ::testing::Test {
 protected:
  std::string folder;
  SOCKET peer = INVALID_SOCKET;

  void SetUp() override {
    ResetLogForTests();
    ReceiveStateClear();
    SenderStateClear();
    CommandQueueDiscard();
    App.PeerLargeFiles = 1;
    App.IdleRequested = 0;
    App.UsePeerFolder = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder = std::string(temp) + "vok_worker_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    strcpy(App.SaveToFolder, folder.c_str());
    ConnectDataChannel();
  }

  void TearDown() override {
    ReceiveFileClose();
    CloseSendFile();
    EndpointReset(DataChannel);
    if (peer != INVALID_SOCKET) closesocket(peer);
    ReceiveStateClear();
    SenderStateClear();
    CommandQueueDiscard();
    App.SaveToFolder[0] = 0;
    App.SendState = SendIdle;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do DeleteFileA((folder + found.cFileName).c_str());
      while (FindNextFileA(search, &found));
      FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
  }

  // The DataChannel holds one end of a loopback connection, the test the other.
  void ConnectDataChannel() {
    LoopbackPair pair = ConnectLoopbackPair();
    peer = pair.peer;
    ASSERT_NE(pair.accepted, INVALID_SOCKET);
    DataChannel.socket = pair.accepted;
    DataChannel.state = Connected;
  }

  // Waits until a worker's end report is in the queue and takes it out unhandled, as if the
  // window thread had not come to it yet; progress reports are dropped on the way.
  static bool HoldEndReport(MSG* held = nullptr) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 10000) {
      MSG message;
      while (PeekMessageA(&message, NotificationWindow(), WorkerReportMessage, WorkerReportMessage, PM_REMOVE))
        if (message.lParam & 1) {
          if (held) *held = message;
          return true;
        }
      Sleep(1);
    }
    return false;
  }

  void SendFromPeer(uint32_t count) {
    std::vector<char> bytes(count, 'd');
    uint32_t sent = 0;
    while (sent < count) {
      int n = send(peer, bytes.data() + sent, int(count - sent), 0);
      ASSERT_GT(n, 0);
      sent += uint32_t(n);
    }
  }

  static std::vector<std::string> QueuedLines() {
    std::vector<std::string> lines;
    for (const char* at = CommandQueue.queuedBytes; at < CommandQueue.queuedBytes + CommandQueue.queuedLength;
         at += strlen(at) + 1)
      lines.emplace_back(at);
    CommandQueueDiscard();
    return lines;
  }

  static int ThreadsOfThisProcess() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
      if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
  }

  static bool Logged(const char* text) { return strstr(Log.LogBuffer, text) != nullptr; }

  // A file of the size (its bytes zeros) as the sender's file, opened with the access given.
  std::string OpenFileToSend(const char* name, uint32_t size, DWORD access) {
    std::string path = folder + name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    SetFilePointer(file, LONG(size), nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
    strcpy(Sender.LocalPath, path.c_str());
    Sender.LocalSize = Sender.BytesToRead = size;
    Sender.SendFile = CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(Sender.SendFile, INVALID_HANDLE_VALUE);
    return path;
  }
};

// The worker wrote the last byte and ended; the peer's next command (VERIFYSTOP here) stops
// it before its report is taken. The file is complete: real times, the log line, CLOSE.
TEST_F(WorkerOutcome, FileTheWorkerCompletedIsCompletedWhenItIsStoppedFirst) {
  HandleCreate("20 1 1D00000 2 1D00000 3 1D00000 200000 \\done.bin");
  ASSERT_EQ(QueuedLines(), std::vector<std::string>{"CREATE2 0"});
  ASSERT_TRUE(ReceiveWorkerStart());
  SendFromPeer(FileSize);
  ASSERT_TRUE(HoldEndReport());

  HandleVerifyStop();
  EXPECT_FALSE(ReceiveWorkerActive());
  EXPECT_EQ(QueuedLines(), std::vector<std::string>{"CLOSE 0"});
  EXPECT_TRUE(Logged(("Reception completed. " + folder + "done.bin").c_str())) << Log.LogBuffer;
  EXPECT_EQ(Receiver.ReceiveFile, INVALID_HANDLE_VALUE);
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA((folder + "done.bin").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, 0x1D00000u);
  EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, 3u);
  EXPECT_EQ(data.nFileSizeLow, FileSize);
}

// A write that failed is reported, though the peer, already on to something else, is not
// asked to abort that.
TEST_F(WorkerOutcome, WriteTheWorkerFoundFailedIsReportedWhenItIsStoppedFirst) {
  HandleCreate("20 1 1D00000 2 1D00000 3 1D00000 200000 \\fail.bin");
  ASSERT_EQ(QueuedLines(), std::vector<std::string>{"CREATE2 0"});
  HANDLE writable = Receiver.ReceiveFile;
  Receiver.ReceiveFile = CreateFileA((folder + "fail.bin").c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(ReceiveWorkerStart());
  SendFromPeer(FileSize);
  ASSERT_TRUE(HoldEndReport());

  HandleVerifyStop();
  CloseHandle(writable);
  EXPECT_TRUE(Logged(("Error: Unable to write. " + folder + "fail.bin").c_str())) << Log.LogBuffer;
  EXPECT_EQ(Log.ErrorCount, 1);
  EXPECT_EQ(QueuedLines(), std::vector<std::string>{});
}

TEST_F(WorkerOutcome, ReadTheWorkerFoundFailedIsReportedWhenItIsStoppedFirst) {
  // Opened without read access: every read fails.
  std::string path = OpenFileToSend("unreadable.bin", FileSize, FILE_READ_ATTRIBUTES);
  ASSERT_TRUE(SendWorkerStart());
  ASSERT_TRUE(HoldEndReport());

  SendWorkerStop();
  EXPECT_TRUE(Logged(("Error: Unable to read. " + path).c_str())) << Log.LogBuffer;
  EXPECT_EQ(Log.ErrorCount, 1);
}

// Two files on one connection go through the same two receiving threads, parked between
// them; the first file's end report, taken only once the second is handed over, does nothing
// to the second. The sending threads are kept the same way, and the DataChannel's reset ends
// all four.
TEST_F(WorkerOutcome, ThreadsAreKeptForTheConnectionAndEndWithItsReset) {
  const int before = ThreadsOfThisProcess();
  HandleCreate("20 1 1D00000 2 1D00000 3 1D00000 200000 \\first.bin");
  ASSERT_EQ(QueuedLines(), std::vector<std::string>{"CREATE2 0"});
  ASSERT_TRUE(ReceiveWorkerStart());
  SendFromPeer(FileSize);
  MSG late;
  ASSERT_TRUE(HoldEndReport(&late));
  HandleVerifyStop();
  ASSERT_EQ(QueuedLines(), std::vector<std::string>{"CLOSE 0"});
  EXPECT_EQ(ThreadsOfThisProcess(), before + 2);

  HandleCreate("20 1 1D00000 2 1D00000 3 1D00000 200000 \\second.bin");
  ASSERT_EQ(QueuedLines(), std::vector<std::string>{"CREATE2 0"});
  ASSERT_TRUE(ReceiveWorkerStart());
  WorkerReportTake(late.wParam, late.lParam);
  EXPECT_TRUE(ReceiveWorkerActive());
  EXPECT_EQ(QueuedLines(), std::vector<std::string>{});
  SendFromPeer(FileSize);
  MSG end;
  ASSERT_TRUE(HoldEndReport(&end));
  WorkerReportTake(end.wParam, end.lParam);
  EXPECT_FALSE(ReceiveWorkerActive());
  EXPECT_EQ(QueuedLines(), std::vector<std::string>{"CLOSE 0"});
  EXPECT_EQ(Receiver.ReceivedBytes, FileSize);
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA((folder + "second.bin").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, FileSize);
  EXPECT_EQ(ThreadsOfThisProcess(), before + 2);

  // Unreadable files (opened without read access) end by themselves at their first chunk.
  for (const char* name : {"one.bin", "two.bin"}) {
    OpenFileToSend(name, FileSize, FILE_READ_ATTRIBUTES);
    ASSERT_TRUE(SendWorkerStart());
    ASSERT_TRUE(HoldEndReport());
    SendWorkerStop();
    CloseSendFile();
  }
  EXPECT_EQ(Log.ErrorCount, 2);
  EXPECT_EQ(ThreadsOfThisProcess(), before + 4);

  EndpointReset(DataChannel);
  EXPECT_EQ(ThreadsOfThisProcess(), before);
}

// The peer takes nothing: the worker's sends stop, and with them its progress reports; the
// sending line still shows how far the file is, once a second.
TEST_F(WorkerOutcome, SendingLineShowsProgressWhileThePeerStopsReading) {
  int small = 4096;
  setsockopt(peer, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof small);
  OpenFileToSend("big.bin", 64 << 20, GENERIC_READ);
  SetWindowTextA(Main.SendingSpeed, "");
  App.SendState = SendingData;
  App.HelloReceived = 1;
  Sender.LastSendDisplay = 0;
  ASSERT_TRUE(SendWorkerStart());
  // Long enough for the socket's buffers to fill; the reports that came meanwhile are dropped.
  Sleep(500);
  MSG message;
  while (PeekMessageA(&message, NotificationWindow(), WorkerReportMessage, WorkerReportMessage, PM_REMOVE)) {
  }
  SendingDataStep();
  ASSERT_TRUE(SendWorkerActive());
  std::string speed = WindowText(Main.SendingSpeed);
  EXPECT_NE(speed.find("KB/sec"), std::string::npos) << speed;
  EXPECT_NE(speed.find("%  "), std::string::npos) << speed;
  App.SendState = SendIdle;
  App.HelloReceived = 0;
}

}  // namespace
