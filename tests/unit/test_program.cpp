// The program started in-process for the window tests (see test_program.h).
#include "test_program.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ground/log_file.h"
#include "ui/log_window.h"
#include "ui/main_window.h"
#include "program/startup.h"
#include <shlobj.h>
#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

// The flag is set before the start-up runs, so a failed start is reported once and not tried
// again. The assertion leaves only this function; the caller goes on.
void StartProgramForTests() {
  static bool started = false;
  if (started) return;
  started = true;
  ASSERT_EQ(StartUp(GetModuleHandleA(nullptr), "-ENGLISH", SW_HIDE), 0);
  // The test program's processes run side by side from one folder: none keeps the log in the
  // file there (the log file's own tests give it folders of their own).
  LogFileStop();
}

// The buffer has one character more than the text for the terminating NUL, at which the returned
// string ends.
std::string WindowText(HWND window) {
  int length = GetWindowTextLengthA(window);
  std::vector<char> text(length + 1);
  GetWindowTextA(window, text.data(), length + 1);
  return std::string(text.data());
}

// Runs until the queue is empty, so messages posted by the handlers meanwhile are dispatched too.
void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void ResetLogForTests() {
  StartProgramForTests();
  // With the tick still running, a later PumpMessages could dispatch it in the middle of a test.
  KillTimer(App.MainWindow, 1);
  // Clears the text and the counters together. The panes hold their own copies of the text and are
  // emptied separately below.
  memset(&Log, 0, sizeof Log);
  SetWindowTextA(Main.LatestLogPane, "");
  SetWindowTextA(LogWin.LogPane, "");
  ShowWindow(App.LogWindow, SW_HIDE);
  ShowWindow(LogWin.RefreshButton, SW_HIDE);
}

static void HideDialogs() {
  HWND windows[] = {App.SaveToDialog,    App.ConnectDialog, App.RenameBox,       App.ExistingFilePrompt,
                    App.LogWindow,       App.PairingWindow, App.TrustedPcsWindow};
  for (HWND window : windows) ShowWindow(window, SW_HIDE);
  SendMessageA(Main.SendListBox, LB_RESETCONTENT, 0, 0);
  SetWindowTextA(Main.MessageLine, "");
}

void ShowMainWindowAlone() {
  HideDialogs();
  ShowWindow(App.MainWindow, SW_SHOW);
  SetForegroundWindow(App.MainWindow);
}

void HideProgramWindows() {
  HideDialogs();
  ShowWindow(App.MainWindow, SW_HIDE);
}

// Needs a running test, whose name it takes. A folder left by an earlier run is used again with
// its files, since the result of creating it is not checked. The returned path has no trailing
// backslash.
std::string ScratchFolder(const char* prefix) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string folder =
      std::string(temp) + prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

std::string FileContent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void FileContentSet(const std::string& path, const std::string& text) {
  // The stream is a temporary, so the file is closed before this returns and can be read at once.
  // Earlier content is replaced.
  std::ofstream(path, std::ios::binary) << text;
}

// Read wide and converted here: Wine's ANSI LB_GETTEXT faults on entries of more than 512
// characters.
std::vector<std::string> SendListEntries() {
  std::vector<std::string> entries;
  LRESULT count = SendMessageA(Main.SendListBox, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; i++) {
    // The reported length leaves out the terminating NUL, hence one more character.
    std::wstring wide(SendMessageW(Main.SendListBox, LB_GETTEXTLEN, i, 0) + 1, L'\0');
    SendMessageW(Main.SendListBox, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&wide[0]));
    // Entries are held as wide text and read by the sender as UTF-8.
    std::string text(4 * wide.size(), '\0');
    // Four bytes for each UTF-16 unit are always enough. The NUL is converted as well, and c_str()
    // below cuts off the unused rest.
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], int(text.size()), nullptr, nullptr);
    entries.push_back(text.c_str());
  }
  return entries;
}

// UTF-8 never has fewer bytes than its UTF-16 form has units, so the buffer suffices. The extra
// unit keeps it non-empty for an empty path, which comes back empty.
static std::wstring Widened(const std::string& utf8) {
  std::wstring wide(utf8.size() + 1, L'\0');
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], int(wide.size()));
  wide.resize(length);
  return wide;
}

HGLOBAL MakeDrop(const std::vector<std::string>& paths, bool wide) {
  std::string names;
  for (const std::string& path : paths) {
    if (!wide) {
      names += path + '\0';
      continue;
    }
    std::wstring name = Widened(path) + L'\0';
    names.append(reinterpret_cast<const char*>(name.data()), name.size() * sizeof(wchar_t));
  }
  // One more NUL, two bytes when wide, ends the list: a and b become a NUL b NUL NUL.
  names.append(wide ? sizeof(wchar_t) : 1, '\0');
  // GHND zeroes the block, so the DROPFILES fields not set below stay 0. The block is not freed
  // here; the handle passes to the caller.
  HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size());
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = wide;
  memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size());
  GlobalUnlock(memory);
  return memory;
}
