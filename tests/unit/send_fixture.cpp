// The sender tests' fixture (see send_fixture.h).
#include "send_fixture.h"
#include "test_program.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "connection/command_queue.h"
#include "net/socket_endpoint.h"
#include "send/landing.h"
#include "send/prompt_window.h"
#include "send/send_pause.h"
#include "send/transfer_tops.h"
#include "send/send_pump.h"
#include "send/sender_state.h"
#include "ui/main_window.h"
#include <cstring>

// Empties the folder depth first, since RemoveDirectoryA only removes an empty one. The folder
// name must end with a backslash, because "*" and the entry names are appended straight to it. For
// a folder that does not exist the search fails and the last call does nothing.
static void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = folder + name;
      // DeleteFileA refuses read-only files, and tests create some, so the attributes are reset
      // first.
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(path + "\\");
      else
        DeleteFileA(path.c_str());
    } while (FindNextFileA(search, &found));
    // An open search handle would keep the folder from going away, so it is closed before
    // RemoveDirectoryA.
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

void SendFixture::SetUp() {
  StartProgramForTests();
  // The tick would run the pump between our own calls.
  KillTimer(App.MainWindow, 1);
  SenderStateClear();
  App.SendState = SendIdle;
  App.PromptChoice = 0;
  App.ApplyToAllChoice = 0;
  LandingFormSet(LandingFullPath);
  SendPauseSet(false, nullptr);
  TransferTopsForget();
  App.PeerLargeFiles = 1;
  App.HelloReceived = 1;
  App.IdleRequested = 0;
  // A remote write time equal to this one marks a copy as stamped by the receiver; the resume
  // cases pass it to AnswerExists.
  App.PeerBaseTime = LocalTimeToUtc(1980, 1, 1, 0, 0, 0);
  CommandChannel.state = Connected;
  DataChannel.state = Connected;
  DataChannel.sendLength = 0;
  CommandChannel.sendLength = 0;
  SendMessageA(Main.SendListBox, LB_RESETCONTENT, 0, 0);
  ShowWindow(App.ExistingFilePrompt, SW_HIDE);
  ShowWindow(App.RenameBox, SW_HIDE);
  CommandQueueDiscard();
  std::memset(&Log, 0, sizeof Log);
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The test's name keeps the folders of different tests apart. RemoveTree then clears what an
  // aborted run left under the same name.
  scratch = std::string(temp) + "vok_send_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
  RemoveTree(scratch);
  CreateDirectoryA(scratch.c_str(), nullptr);
}

void SendFixture::TearDown() {
  LandingFormSet(LandingFullPath);
  SendPauseSet(false, nullptr);
  // Has to come before RemoveTree, as a file still held open could keep the scratch folder from
  // being deleted.
  CloseSendFile();
  SenderStateClear();
  App.SendState = SendIdle;
  App.HelloReceived = 0;
  App.IdleRequested = 0;
  CommandChannel.state = Closed;
  DataChannel.state = Closed;
  DataChannel.sendLength = 0;
  CommandChannel.sendLength = 0;
  SendMessageA(Main.SendListBox, LB_RESETCONTENT, 0, 0);
  ShowWindow(App.ExistingFilePrompt, SW_HIDE);
  ShowWindow(App.RenameBox, SW_HIDE);
  CommandQueueDiscard();
  RemoveTree(scratch);
}

std::string SendFixture::Path(const std::string& relative) const { return scratch + relative; }

// A failed ASSERT_NE leaves only this method; the calling test goes on. The attributes are set
// after writing, so a read-only file can still be filled.
void SendFixture::MakeFile(const std::string& relative, size_t size, DWORD attributes) {
  HANDLE file = CreateFileA(Path(relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::string bytes(size, '\0');
  // The pattern starts 3, 10, 17 and wraps at 256 (index 37 gives 262, stored as 6), so it repeats
  // every 256 bytes.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  DWORD written = 0;
  if (size) WriteFile(file, bytes.data(), static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
  if (attributes) SetFileAttributesA(Path(relative).c_str(), attributes);
}

// Creates one level only, so parents must be made first: "a" before "a\b".
void SendFixture::MakeFolder(const std::string& relative) {
  CreateDirectoryA(Path(relative).c_str(), nullptr);
}

void SendFixture::QueueEntry(const std::string& path) {
  SendMessageA(Main.SendListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path.c_str()));
}

// Read as wide characters: Wine's ANSI LB_GETTEXT faults on entries of more than 511.
std::vector<std::string> SendFixture::ListEntries() const {
  std::vector<std::string> entries;
  LRESULT count = SendMessageA(Main.SendListBox, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // LB_GETTEXTLEN does not count the terminating NUL, hence the extra character.
    std::wstring wide(SendMessageW(Main.SendListBox, LB_GETTEXTLEN, i, 0) + 1, L'\0');
    SendMessageW(Main.SendListBox, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&wide[0]));
    std::string text(wide.size() * 4, '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &text[0], static_cast<int>(text.size()), nullptr, nullptr);
    // Cuts the oversized buffer back to the converted text, so that entries compare equal to plain
    // paths.
    text.resize(std::strlen(text.c_str()));
    entries.push_back(text);
  }
  return entries;
}

// The pump hands its lines to the (faked) CommandChannel at once; lines still queued follow.
std::vector<std::string> SendFixture::TakeLines() {
  // Lines are separated by NULs, so the stored length sets the end, not the first NUL. A null
  // buffer counts as empty.
  std::string bytes(CommandChannel.sendBuffer ? CommandChannel.sendBuffer : "",
                    CommandChannel.sendBuffer ? CommandChannel.sendLength : 0);
  bytes.append(CommandQueue.queuedBytes ? CommandQueue.queuedBytes : "",
               CommandQueue.queuedBytes ? CommandQueue.queuedLength : 0);
  std::vector<std::string> lines;
  size_t start = 0;
  // "DIR x\0MKDIR y\0" gives two lines; bytes after the last NUL are dropped.
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\0') {
      lines.push_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  CommandChannel.sendLength = 0;
  CommandQueueDiscard();
  return lines;
}

std::string SendFixture::LogText() const { return Log.LogBuffer; }

// Does not itself reset the landing form, App.ApplyToAllChoice, the log or lines not yet taken; a
// test that depends on those sets them itself.
void SendFixture::StartOver() {
  CloseSendFile();
  SenderStateClear();
  App.SendState = SendIdle;
  SendMessageA(Main.SendListBox, LB_RESETCONTENT, 0, 0);
}

// Only fills the slots; the next SendPump acts on them.
void SendFixture::AnswerExists(unsigned long long size, FILETIME writeTime, uint8_t attributes) {
  Sender.RemoteSize = size;
  Sender.RemoteWriteTime = writeTime;
  Sender.RemoteAttributes = attributes;
  Sender.DirReply = 1;
}

// BM_SETCHECK does not clear the other choices, so this relies on a prompt with none checked. With
// allFiles false the box stays as it is.
void SendFixture::Choose(int index, bool allFiles) {
  SendMessageA(Prompt.Choice[index], BM_SETCHECK, BST_CHECKED, 0);
  if (allFiles) SendMessageA(Prompt.AllFilesBox, BM_SETCHECK, BST_CHECKED, 0);
  // The control ID sent is 0, so only the handle tells which button was pressed.
  SendMessageA(App.ExistingFilePrompt, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
               reinterpret_cast<LPARAM>(Prompt.OkButton));
}

void SendFixture::TypeNewName(const char* text) {
  ASSERT_EQ(App.SendState, AwaitNewName);
  SetWindowTextA(Rename.Edit, text);
  SendMessageA(App.RenameBox, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
               reinterpret_cast<LPARAM>(Rename.OkButton));
}

std::string ControlText(HWND control) {
  char text[4096];
  GetWindowTextA(control, text, sizeof text);
  return text;
}

// IsWindowVisible also looks at the parents and would report false below a hidden main window.
bool Shown(HWND control) { return (GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE) != 0; }

FILETIME LocalTimeToUtc(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second,
                        WORD milliseconds) {
  SYSTEMTIME time{};
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  time.wHour = hour;
  time.wMinute = minute;
  time.wSecond = second;
  time.wMilliseconds = milliseconds;
  FILETIME local{}, utc{};
  SystemTimeToFileTime(&time, &local);
  // Uses the time zone offset in force now, not the one of the given date. At UTC+9, 1980-01-01
  // 00:00 becomes 1979-12-31 15:00.
  LocalFileTimeToFileTime(&local, &utc);
  return utc;
}
