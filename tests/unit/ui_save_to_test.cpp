// The save-to dialog: opening, Browse's result, OK, Cancel and the keys.
#include "test_program.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ui/main_window.h"
#include "ui/save_to_dialog.h"
#include "ground/free_space.h"
#include "ui/display_batch.h"
#include "program/send_options.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

class UiSaveTo : public ::testing::Test {
 protected:
  void SetUp() override {
    StartProgramForTests();
    KillTimer(App.MainWindow, 1);
    memcpy(keptFolder, App.SaveToFolder, sizeof keptFolder);
    // OK keeps the folder in the options file: this one, not the file beside the tests.
    memcpy(keptProgramFolder, App.ExecutableFolder, sizeof keptProgramFolder);
    snprintf(App.ExecutableFolder, sizeof App.ExecutableFolder, "%s", ScratchFolder("vok_save_to_").c_str());
    strcpy(App.SaveToFolder, "C:\\windows\\");
    App.UsePeerFolder = 1;
    SendMessageA(SaveTo.HostFolderBox, BM_SETCHECK, BST_CHECKED, 0);
    ShowSaveToPane("(RemoteHost)\\");
    UpdateFreeSpace();
    ShowWindow(App.MainWindow, SW_SHOW);
    SendMessageA(App.MainWindow, WM_COMMAND, MAKEWPARAM(40001, 1), 0);
  }
  void TearDown() override {
    ShowWindow(App.SaveToDialog, SW_HIDE);
    ShowWindow(App.MainWindow, SW_HIDE);
    memcpy(App.SaveToFolder, keptFolder, sizeof keptFolder);
    App.UsePeerFolder = 1;
    SendMessageA(SaveTo.HostFolderBox, BM_SETCHECK, BST_CHECKED, 0);
    ShowSaveToPane("(RemoteHost)\\");
    UpdateFreeSpace();
    DeleteFileA(SendOptionsPath());
    SendOptionsStart(-1);
    RemoveDirectoryA(App.ExecutableFolder);
    memcpy(App.ExecutableFolder, keptProgramFolder, sizeof keptProgramFolder);
  }
  void Click(HWND button) {
    SendMessageA(App.SaveToDialog, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  }
  void Key(int command) { SendMessageA(App.SaveToDialog, WM_COMMAND, MAKEWPARAM(command, 1), 0); }
  void Untick() { SendMessageA(SaveTo.HostFolderBox, BM_SETCHECK, BST_UNCHECKED, 0); }
  char keptFolder[1024];
  char keptProgramFolder[1024];
};

TEST_F(UiSaveTo, OpeningShowsTheFolderAndFocusesBrowse) {
  EXPECT_TRUE(IsWindowVisible(App.SaveToDialog));
  EXPECT_EQ(WindowText(SaveTo.FolderPane), "C:\\windows\\");
  EXPECT_STREQ(App.SaveToCommitted, "C:\\windows\\");
  EXPECT_EQ(GetFocus(), SaveTo.BrowseButton);
  EXPECT_EQ(WindowText(SaveTo.DialogFreeSpacePane), WindowText(Main.FreeSpacePane));
  // The main window takes no commands while the dialog is open.
  SendMessageA(Main.SendListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("C:\\x"));
  SendMessageA(App.MainWindow, WM_COMMAND, MAKEWPARAM(40011, 1), 0);
  EXPECT_EQ(SendMessageA(Main.SendListBox, LB_GETCOUNT, 0, 0), 1);
  SendMessageA(Main.SendListBox, LB_RESETCONTENT, 0, 0);
}

TEST_F(UiSaveTo, BrowseThenCancelRestoresFolderOptionAndPanes) {
  std::string mainFreeSpace = WindowText(Main.FreeSpacePane);
  strcpy(App.SaveToFolder, "Q:\\browsed");
  SaveToBrowseFinish(true);
  EXPECT_STREQ(App.SaveToFolder, "Q:\\browsed\\");
  EXPECT_EQ(WindowText(SaveTo.FolderPane), "Q:\\browsed\\");
  EXPECT_EQ(WindowText(SaveTo.DialogFreeSpacePane), "Free Space: Unknown");
  EXPECT_EQ(WindowText(Main.FreeSpacePane), mainFreeSpace);
  EXPECT_EQ(App.FreeSpaceDialogOnly, 0);
  Untick();
  Click(SaveTo.CancelButton);
  EXPECT_FALSE(IsWindowVisible(App.SaveToDialog));
  EXPECT_STREQ(App.SaveToFolder, "C:\\windows\\");
  EXPECT_EQ(App.UsePeerFolder, 1);
  EXPECT_EQ(SendMessageA(SaveTo.HostFolderBox, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(WindowText(Main.SaveToPane), "C:\\windows\\(RemoteHost)\\");
  // Both panes were read again for the restored folder (the figure itself moves with the disk).
  EXPECT_EQ(WindowText(Main.FreeSpacePane).rfind("Free Space:  ", 0), 0u);
  EXPECT_EQ(WindowText(Main.FreeSpacePane), WindowText(SaveTo.DialogFreeSpacePane));
}

// What the folder browser found over the dialog, seen from inside its modal loop.
struct BrowserSight {
  HWND browser;
  HWND owner;
  BOOL dialogEnabled;
  int ticks;
};
static BrowserSight Sight;

static BOOL CALLBACK FindBrowser(HWND window, LPARAM) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  if (strcmp(name, "#32770") != 0 || !IsWindowVisible(window)) return TRUE;
  Sight.browser = window;
  return FALSE;
}

// Polls for the browser every 50 ms; once it is up, notes its owner and the dialog's state
// and cancels it. Gives up after 10 s (the browser never came).
static void CALLBACK WatchBrowser(HWND, UINT, UINT_PTR timer, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), FindBrowser, 0);
  if (Sight.browser == nullptr && ++Sight.ticks < 200) return;
  KillTimer(nullptr, timer);
  if (Sight.browser == nullptr) return;
  Sight.owner = GetWindow(Sight.browser, GW_OWNER);
  Sight.dialogEnabled = IsWindowEnabled(App.SaveToDialog);
  PostMessageA(Sight.browser, WM_COMMAND, IDCANCEL, 0);
}

// The browser is modal over the dialog: while it is open, the dialog's OK cannot be clicked
// (which would commit a folder that the browser then changes behind the main window's back).
TEST_F(UiSaveTo, BrowserIsModalOverTheDialog) {
  Sight = BrowserSight{};
  ASSERT_NE(SetTimer(nullptr, 0, 50, WatchBrowser), 0u);
  Click(SaveTo.BrowseButton);
  ASSERT_NE(Sight.browser, nullptr) << "no folder browser appeared";
  EXPECT_EQ(Sight.owner, App.SaveToDialog);
  EXPECT_FALSE(Sight.dialogEnabled);
  // Cancelled: nothing changed, and the dialog is usable again.
  EXPECT_TRUE(IsWindowEnabled(App.SaveToDialog));
  EXPECT_TRUE(IsWindowVisible(App.SaveToDialog));
  EXPECT_STREQ(App.SaveToFolder, "C:\\windows\\");
  EXPECT_EQ(GetFocus(), SaveTo.BrowseButton);
}

TEST_F(UiSaveTo, BrowsedRootKeepsItsOneBackslash) {
  strcpy(App.SaveToFolder, "C:\\");
  SaveToBrowseFinish(true);
  EXPECT_EQ(WindowText(SaveTo.FolderPane), "C:\\");
  // No path at all and no current directory: nothing changes.
  App.SaveToFolder[0] = 0;
  SaveToBrowseFinish(false);
  EXPECT_EQ(WindowText(SaveTo.FolderPane), "C:\\");
}

TEST_F(UiSaveTo, OkWithoutTheOptionShowsThePlainFolder) {
  strcpy(App.SaveToFolder, "C:\\");
  SaveToBrowseFinish(true);
  Untick();
  Click(SaveTo.OkButton);
  EXPECT_FALSE(IsWindowVisible(App.SaveToDialog));
  EXPECT_STREQ(App.SaveToFolder, "C:\\");
  EXPECT_EQ(App.UsePeerFolder, 0);
  EXPECT_EQ(WindowText(Main.SaveToPane), "C:\\");
  EXPECT_EQ(WindowText(Main.FreeSpacePane), WindowText(SaveTo.DialogFreeSpacePane));
}

TEST_F(UiSaveTo, KeysOfTheDialog) {
  // Enter on the check box does nothing.
  SetFocus(SaveTo.HostFolderBox);
  Key(40007);
  EXPECT_TRUE(IsWindowVisible(App.SaveToDialog));
  // Tab and Shift+Tab walk Browse, the box, OK and Cancel in a ring.
  struct Case {
    HWND* from;
    int command;
    HWND* to;
  };
  const Case cases[] = {
      {&SaveTo.BrowseButton, 40009, &SaveTo.HostFolderBox}, {&SaveTo.HostFolderBox, 40009, &SaveTo.OkButton},
      {&SaveTo.OkButton, 40009, &SaveTo.CancelButton},      {&SaveTo.CancelButton, 40009, &SaveTo.BrowseButton},
      {&SaveTo.CancelButton, 40010, &SaveTo.OkButton},      {&SaveTo.OkButton, 40010, &SaveTo.HostFolderBox},
      {&SaveTo.HostFolderBox, 40010, &SaveTo.BrowseButton}, {&SaveTo.BrowseButton, 40010, &SaveTo.CancelButton},
  };
  for (const Case& c : cases) {
    SetFocus(*c.from);
    Key(c.command);
    EXPECT_EQ(GetFocus(), *c.to) << c.command << " from " << WindowText(*c.from);
  }
  // Esc is Cancel: the unticked box comes back ticked.
  Untick();
  Key(40008);
  EXPECT_FALSE(IsWindowVisible(App.SaveToDialog));
  EXPECT_EQ(SendMessageA(SaveTo.HostFolderBox, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(App.UsePeerFolder, 1);
}
