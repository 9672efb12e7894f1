// In-process tests of the connection's windows and its way back to idle: ReturnToIdle with
// files open on both sides, the connect dialog's keys, and the host list file.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include "test_program.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "connection/connection.h"
#include "connection/handshake.h"
#include "program/return_to_idle.h"
#include "net/socket_endpoint.h"
#include "receive/receive_state.h"
#include "send/sender_state.h"
#include "ui/main_window.h"

namespace {

const char IdleStatus[] = "Please set 'Save to' folder, and send or wait for 'Connection Request'.";

// GetTempPathA returns the folder with its trailing backslash, so the name can be appended
// directly.
std::string TempPath(const char* name) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + name;
}

// The tests work on the program's own globals (App, Sender, Receiver, Log) and real windows, which
// outlive a single test. SetUp and TearDown therefore keep one test's state from reaching the
// next.
class ConnectionIdle : public ::testing::Test {
 protected:
  void SetUp() override {
    StartProgramForTests();
    // With timer 1 stopped, its ticks can't change the state between a test's steps.
    KillTimer(App.MainWindow, 1);
    App.IdleRequested = 0;
    // Zeroing empties the text and the error count, so the counts checked later are exact.
    memset(&Log, 0, sizeof Log);
  }
  void TearDown() override {
    ShowWindow(App.ConnectDialog, SW_HIDE);
    // ReturnToIdle is called with the request flag set, as elsewhere in these tests, and clears it
    // again.
    App.IdleRequested = 1;
    ReturnToIdle();
  }
  std::string LogText() const { return Log.LogBuffer; }
};

TEST_F(ConnectionIdle, ReturnToIdleClosesBothOpenFilesAndLogsEach) {
  std::string sent = TempPath("vok_idle_sent.bin");
  std::string received = TempPath("vok_idle_received.bin");
  // Share mode 0 matters: while either handle stays open, DeleteFileA on its path fails, which is
  // what gives the deletions at the end their meaning.
  HANDLE sendFile = CreateFileA(sent.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  HANDLE receiveFile = CreateFileA(received.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(sendFile, INVALID_HANDLE_VALUE);
  ASSERT_NE(receiveFile, INVALID_HANDLE_VALUE);
  Sender.SendFile = sendFile;
  strcpy(Sender.LocalPath, sent.c_str());
  Receiver.ReceiveFile = receiveFile;
  strcpy(Receiver.ReceivePath, received.c_str());
  App.SendState = SendingData;
  // Each flag is raised first, so finding it 0 afterwards proves that ReturnToIdle cleared it.
  App.CommandConnected = App.DataConnected = App.HelloReceived = App.PeerLargeFiles = 1;
  App.IdleRequested = 1;
  ShowWindow(Main.DisconnectButton, SW_SHOW);

  ReturnToIdle();

  EXPECT_EQ(Sender.SendFile, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Receiver.ReceiveFile, INVALID_HANDLE_VALUE);
  std::string log = LogText();
  EXPECT_NE(log.find("Error: Transmission aborted. " + sent + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Error: Reception aborted. " + received + "\r\n"), std::string::npos) << log;
  EXPECT_EQ(Log.ErrorCount, 2);
  // The separator must come last, after both error lines. The 79 characters are its 77 dashes'
  // worth of text plus the two of "\r\n".
  EXPECT_EQ(log.substr(log.size() - 79), std::string(DashedSeparator) + "\r\n");
  EXPECT_EQ(App.SendState, SendIdle);
  // The OR is 0 only if each of the five flags is 0.
  EXPECT_EQ(App.IdleRequested | App.CommandConnected | App.DataConnected | App.HelloReceived | App.PeerLargeFiles, 0);
  EXPECT_EQ(WindowText(Main.StatusLine), IdleStatus);
  EXPECT_FALSE(IsWindowVisible(Main.DisconnectButton));
  // Both files were really closed: they can be deleted now.
  EXPECT_TRUE(DeleteFileA(sent.c_str()));
  EXPECT_TRUE(DeleteFileA(received.c_str()));
}

// The rename box goes with the connection; the main window takes its commands again.
TEST_F(ConnectionIdle, ReturnToIdleHidesTheRenameBox) {
  ShowWindow(App.RenameBox, SW_SHOWNA);
  ShowWindow(App.ExistingFilePrompt, SW_SHOWNA);
  // AwaitNewName is the state that goes with an open rename box. Hiding the windows alone isn't
  // enough; the state must return to SendIdle too.
  App.SendState = AwaitNewName;
  App.IdleRequested = 1;
  ReturnToIdle();
  EXPECT_FALSE(IsWindowVisible(App.RenameBox));
  EXPECT_FALSE(IsWindowVisible(App.ExistingFilePrompt));
  EXPECT_EQ(App.SendState, SendIdle);
  SendMessageA(Main.SendListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("C:\\queued.txt"));
  // The high word 1 marks the command as coming from an accelerator key. The list going from one
  // entry to none shows that the main window acted on it.
  SendMessageA(App.MainWindow, WM_COMMAND, MAKEWPARAM(40011, 1), 0);
  EXPECT_EQ(SendMessageA(Main.SendListBox, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(ConnectionIdle, ConnectDialogKeys) {
  OpenConnectDialog();
  ASSERT_TRUE(IsWindowVisible(App.ConnectDialog));
  HWND entry = ConnectControls.HostEntry, connect = ConnectControls.ConnectButton,
       cancel = ConnectControls.CancelButton, found = ConnectControls.FoundList;
  // Command 40009 walks the ring connect, cancel, found, entry and back to connect; 40010 walks it
  // the other way. The eight rows cover each control in both directions.
  struct {
    HWND from;
    WORD command;
    HWND to;
  } moves[] = {
      {connect, 40009, cancel}, {cancel, 40009, found}, {found, 40009, entry}, {entry, 40009, connect},
      {cancel, 40010, connect}, {connect, 40010, entry}, {entry, 40010, found}, {found, 40010, cancel},
  };
  for (const auto& move : moves) {
    SetFocus(move.from);
    SendMessageA(App.ConnectDialog, WM_COMMAND, MAKEWPARAM(move.command, 1), 0);
    HWND focus = GetFocus();
    // The host entry is a combo box, which passes the focus on to its edit child. GetFocus may
    // then return the child, so its parent is accepted as well.
    bool inEntry = focus == entry || GetParent(focus) == entry;
    EXPECT_TRUE(move.to == entry ? inEntry : focus == move.to) << move.command;
  }

  // Enter on Cancel cancels: nothing is resolved or logged.
  SetWindowTextA(entry, "no-such..host");
  // The same Enter command is sent in both cases; the control that has the focus decides what it
  // does.
  SetFocus(cancel);
  SendMessageA(App.ConnectDialog, WM_COMMAND, MAKEWPARAM(40007, 1), 0);
  EXPECT_FALSE(IsWindowVisible(App.ConnectDialog));
  EXPECT_EQ(App.IdleRequested, 1);
  EXPECT_EQ(LogText().find("Error:"), std::string::npos);

  // Enter anywhere else connects: the resolution fails here and is reported.
  App.IdleRequested = 0;
  OpenConnectDialog();
  // The two dots leave an empty label, which no valid host name has, so the lookup fails without
  // depending on the network.
  SetWindowTextA(entry, "no-such..host");
  SetFocus(connect);
  SendMessageA(App.ConnectDialog, WM_COMMAND, MAKEWPARAM(40007, 1), 0);
  EXPECT_FALSE(IsWindowVisible(App.ConnectDialog));
  EXPECT_EQ(App.IdleRequested, 1);
  EXPECT_EQ(App.AwaitingReply, 0);
  EXPECT_NE(LogText().find("Error:Host not found. no-such..host\r\n"), std::string::npos) << LogText();
  EXPECT_EQ(CommandChannel.state, Closed);

  // Esc cancels too.
  App.IdleRequested = 0;
  OpenConnectDialog();
  SendMessageA(App.ConnectDialog, WM_COMMAND, MAKEWPARAM(40008, 1), 0);
  EXPECT_FALSE(IsWindowVisible(App.ConnectDialog));
  EXPECT_EQ(App.IdleRequested, 1);
}

TEST_F(ConnectionIdle, HostListIsReadTrimmedWithoutDuplicatesAndWrittenWhole) {
  std::string path = TempPath("vok_idle_hosts.txt");
  strcpy(App.HostListPath, path.c_str());
  FILE* file = fopen(path.c_str(), "wb");
  // Binary mode keeps the mixed line ends as written. Trimming gives "alpha ;first"; "ALPHA
  // ;FIRST" differs only in case and is dropped; the blank lines are skipped; "gamma" counts
  // although no line end follows it. Three entries remain.
  fputs("  alpha ;first  \r\nALPHA ;FIRST\r\n   \r\nbeta\n\ngamma", file);
  fclose(file);
  HWND entry = ConnectControls.HostEntry;
  // The box keeps its entries while the dialog is hidden, so leftovers would spoil the count.
  SendMessageA(entry, CB_RESETCONTENT, 0, 0);
  OpenConnectDialog();
  ASSERT_EQ(SendMessageA(entry, CB_GETCOUNT, 0, 0), 3);
  // CB_GETLBTEXT takes no buffer size, so the array must be larger than any entry listed here.
  char item[1024];
  const char* expected[] = {"alpha ;first", "beta", "gamma"};
  for (int i = 0; i < 3; ++i) {
    SendMessageA(entry, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, expected[i]);
  }
  ShowWindow(App.ConnectDialog, SW_HIDE);
  OpenConnectDialog();  // a second opening adds nothing that is already listed
  EXPECT_EQ(SendMessageA(entry, CB_GETCOUNT, 0, 0), 3);

  // A successful command connection appends the typed entry and rewrites the file.
  SetWindowTextA(entry, "  delta ; the new one ");
  // No socket is involved: the state is set by hand and the handler called directly, as if the
  // connection had just come up.
  CommandChannel.state = Connected;
  // A name that can't be resolved keeps the data channel from reaching a real host.
  strcpy(DataChannel.remoteHost, "no-such..host");
  CommandChannelConnected();
  file = fopen(path.c_str(), "rb");
  // Reading one byte less than the zeroed array holds leaves a terminator for the string
  // comparison.
  char written[256] = {};
  fread(written, 1, sizeof written - 1, file);
  fclose(file);
  // The outer spaces of the typed entry are gone and its inner ones kept. Each line now ends in
  // "\r\n", whatever the file used before.
  EXPECT_STREQ(written, "alpha ;first\r\nbeta\r\ngamma\r\ndelta ; the new one\r\n");
  DeleteFileA(path.c_str());
  SendMessageA(entry, CB_RESETCONTENT, 0, 0);
}

}  // namespace
