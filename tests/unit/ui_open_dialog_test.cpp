// "Add files..." and "Add folder...": the shell's real open dialog over the main window, worked
// from inside its modal loop as a user would (names typed, Open or Cancel pressed), and what
// reaches the SendList.
#include "test_program.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ui/main_window.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include <initializer_list>

using Entries = std::vector<std::string>;

// The file name field of Wine's item dialog (edt1).
constexpr int FileNameField = 1152;
constexpr UINT_PTR NoTimer = 0;

// What the dialog showed and how it was answered.
struct DialogDriver {
  std::wstring typed;  // empty: Cancel is pressed
  HWND dialog;
  HWND owner;
  std::string title;
  RECT box;
  int ticks;
  bool answered;
  bool stuck;  // still open a while after the answer (a message box about a name)
};
static DialogDriver Driver;

static BOOL CALLBACK FindShownDialog(HWND window, LPARAM found) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  if (strcmp(name, "#32770") != 0 || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

static HWND ShownDialog() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindShownDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Every 50 ms inside the dialog's modal loop: once the dialog is up, notes what it shows,
// types the names into its file name field and presses Open, or presses Cancel. Whatever is
// still shown 5 s after the answer is cancelled, and the case fails.
static void CALLBACK DriveDialog(HWND, UINT, UINT_PTR, DWORD) {
  HWND shown = ShownDialog();
  if (shown == nullptr) return;
  if (Driver.answered) {
    if (++Driver.ticks < 100) return;
    Driver.stuck = true;
    PostMessageA(shown, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  Driver.dialog = shown;
  Driver.owner = GetWindow(shown, GW_OWNER);
  Driver.title = WindowText(shown);
  GetWindowRect(shown, &Driver.box);
  Driver.answered = true;
  if (Driver.typed.empty()) {
    PostMessageA(shown, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  SetDlgItemTextW(shown, FileNameField, Driver.typed.c_str());
  PostMessageA(shown, WM_COMMAND, IDOK, 0);
}

class OpenDialogQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLogForTests();
    ShowMainWindowAlone();
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // Each test runs in a process of its own, side by side in one prefix.
    folder = temp + std::wstring(L"vok_open_dialog_") + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt", L"\u0101.txt"}) {
      HANDLE file = CreateFileW(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      CloseHandle(file);
    }
  }
  void TearDown() override {
    for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt", L"\u0101.txt"}) DeleteFileW(Path(name).c_str());
    RemoveDirectoryW(folder.c_str());
    HideProgramWindows();
  }
  std::wstring Path(const wchar_t* name) const { return folder + L"\\" + name; }
  std::wstring Quoted(const wchar_t* name) const { return L"\"" + Path(name) + L"\""; }
  // The path in UTF-8, as the sender reads the SendList's entries.
  std::string Entry(const wchar_t* name) const {
    std::wstring path = name ? Path(name) : folder;
    std::string utf8(4 * path.size() + 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, &utf8[0], int(utf8.size()), nullptr, nullptr);
    return utf8.c_str();
  }
  // Runs the menu command while the timer answers the dialog it opens.
  void Answer(int command, const std::wstring& typed) {
    Driver = DialogDriver{};
    Driver.typed = typed;
    UINT_PTR timer = SetTimer(nullptr, NoTimer, 50, DriveDialog);
    ASSERT_NE(timer, 0u);
    SendMessageA(App.MainWindow, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    KillTimer(nullptr, timer);
    ASSERT_NE(Driver.dialog, nullptr) << "no dialog appeared";
    EXPECT_FALSE(Driver.stuck) << "the dialog did not take the answer";
    EXPECT_EQ(Driver.owner, App.MainWindow);
    RECT main, common;
    GetWindowRect(App.MainWindow, &main);
    EXPECT_TRUE(IntersectRect(&common, &main, &Driver.box)) << "the dialog opened away from the main window";
  }
  std::wstring folder;
};

TEST_F(OpenDialogQueue, AddFilesQueuesTheChosenFilesInTheDialogsOrder) {
  struct Case {
    std::wstring typed;
    Entries queued;
    int warnings;
  };
  const Case cases[] = {
      {Quoted(L"c.txt") + L" " + Quoted(L"a.txt"), {Entry(L"c.txt"), Entry(L"a.txt")}, 0},
      {Path(L"b.txt"), {Entry(L"b.txt")}, 0},
      // A name the code page cannot write is queued as it is, among the others.
      {Quoted(L"a.txt") + L" " + Quoted(L"\u0101.txt") + L" " + Quoted(L"b.txt"),
       {Entry(L"a.txt"), Entry(L"\u0101.txt"), Entry(L"b.txt")}, 0},
      {L"", {}, 0},
  };
  for (const Case& c : cases) {
    ResetLogForTests();
    SendMessageA(Main.SendListBox, LB_RESETCONTENT, 0, 0);
    Answer(CommandAddFiles, c.typed);
    EXPECT_EQ(Driver.title, "Add files to the SendList");
    EXPECT_EQ(SendListEntries(), c.queued) << c.typed.size() << " characters typed";
    EXPECT_EQ(Log.WarningCount, c.warnings);
    if (c.warnings) EXPECT_NE(strstr(Log.LogBuffer, "cannot write"), nullptr) << Log.LogBuffer;
  }
}

TEST_F(OpenDialogQueue, AddFolderQueuesTheChosenFolder) {
  // Queued behind what is there already.
  SendMessageA(Main.SendListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("C:\\queued.txt"));
  Answer(CommandAddFolder, folder);
  EXPECT_EQ(Driver.title, "Add a folder to the SendList");
  EXPECT_EQ(SendListEntries(), (Entries{"C:\\queued.txt", Entry(nullptr)}));
  Answer(CommandAddFolder, L"");
  EXPECT_EQ(SendListEntries(), (Entries{"C:\\queued.txt", Entry(nullptr)}));
  EXPECT_STREQ(Log.LogBuffer, "");
}
