// Queuing without a drag: the SendList's one rule for a path, Ctrl+V and "Paste files" of
// copied files, the File menu's new items and Ctrl+O (the open dialogs: ui_open_dialog_test).
#include "test_program.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "program/main_keys.h"
#include "send/prompt_window.h"
#include "ui/log_window.h"
#include "ui/main_window.h"
#include "ui/send_list_queue.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

using Entries = std::vector<std::string>;

static std::wstring Wide(const std::string& utf8) {
  std::wstring wide(utf8.size() + 1, L'\0');
  wide.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], int(wide.size())) - 1);
  return wide;
}

static void Command(int command) { SendMessageA(App.MainWindow, WM_COMMAND, MAKEWPARAM(command, 0), 0); }

class SendListQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLogForTests();
    ShowMainWindowAlone();
  }
  void TearDown() override { HideProgramWindows(); }
};

TEST_F(SendListQueue, OnlyWholeDrivePathsAreQueued) {
  const std::string longest = "C:\\" + std::string(1020, 'a');  // 1,023 bytes
  std::string longestJapanese = "C:\\";  // 1,023 bytes of UTF-8, 343 characters
  for (int i = 0; i < 340; ++i) longestJapanese += "\xE8\xAA\x9E";
  struct Case {
    std::string path;  // UTF-8
    bool queued;
    const char* warning;  // nullptr: left out silently, or queued
  };
  const Case cases[] = {
      {"C:\\folder\\a.txt", true, nullptr},
      {"Z:\\tmp", true, nullptr},
      {"\\\\server\\share\\a.txt", false, nullptr},
      {"C:a.txt", false, nullptr},
      {"C:/a.txt", false, nullptr},
      {"C:", false, nullptr},
      {"", false, nullptr},
      {longest, true, nullptr},
      {longest + "a", false, "Warning: A path of more than 1,023 bytes is not added to the SendList: C:\\aaa"},
      // A macron a is in neither code page 1252 nor 932: it is queued as it is, no look-alike.
      {"C:\\tmp\\\xC4\x81.txt", true, nullptr},
      {longestJapanese, true, nullptr},
      {longestJapanese + "a", false, "Warning: A path of more than 1,023 bytes is not added to the SendList: C:\\"},
  };
  for (const Case& c : cases) {
    ResetLogForTests();
    SendMessageA(Main.SendListBox, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(QueueSendListPath(Wide(c.path).c_str()), c.queued) << c.path.substr(0, 40);
    EXPECT_EQ(SendListEntries(), c.queued ? Entries{c.path} : Entries{}) << c.path.substr(0, 40);
    if (c.warning) {
      EXPECT_EQ(std::string(Log.LogBuffer).rfind(c.warning, 0), 0u) << Log.LogBuffer;
      EXPECT_EQ(Log.WarningCount, 1);
    } else {
      EXPECT_STREQ(Log.LogBuffer, "") << c.path.substr(0, 40);
      EXPECT_EQ(Log.WarningCount, 0);
    }
  }
}

// Run in both systems: Japanese names (表 and ソ have the trail byte 0x5C in Shift-JIS) are
// queued as they are, whatever the code page writes.
TEST_F(SendListQueue, JapaneseNamesAreQueuedInEitherSystem) {
  EXPECT_TRUE(QueueSendListPath(L"C:\\表示\\ソフト.txt"));
  EXPECT_EQ(SendListEntries(), Entries{"C:\\\xE8\xA1\xA8\xE7\xA4\xBA\\\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.txt"});
  EXPECT_EQ(Log.WarningCount, 0);
}

// Explorer drops wide names: each goes through the same rule.
TEST_F(SendListQueue, WideDropGoesThroughTheRule) {
  HGLOBAL drop = MakeDrop({"C:\\first.txt", "\\\\server\\share\\no.txt", "C:\\\xC4\x81.txt", "Z:\\second"}, true);
  SendMessageA(App.MainWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  EXPECT_EQ(SendListEntries(), (Entries{"C:\\first.txt", "C:\\\xC4\x81.txt", "Z:\\second"}));
  EXPECT_EQ(Log.WarningCount, 0);
}

// A key pressed as the main loop meets it: through TakeKeyMessage, then translated and
// dispatched unless it was taken; true when it was taken.
static bool PressKey(HWND target, WPARAM key, std::vector<int> held, bool repeat = false) {
  BYTE before[256], keys[256];
  GetKeyboardState(before);
  memcpy(keys, before, sizeof keys);
  for (int heldKey : held) keys[heldKey] = 0x80;
  SetKeyboardState(keys);
  LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(static_cast<UINT>(key), MAPVK_VK_TO_VSC)) << 16;
  MSG message = {target, WM_KEYDOWN, key, 1 | scan | (repeat ? LPARAM(1) << 30 : 0), GetTickCount(), {}};
  bool taken = TakeKeyMessage(message);
  if (!taken) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  PumpMessages();
  SetKeyboardState(before);
  return taken;
}

static bool CtrlV(HWND target) { return PressKey(target, 'V', {VK_CONTROL, VK_LCONTROL}); }

static void PutOnClipboard(UINT format, HGLOBAL data) {
  ASSERT_TRUE(OpenClipboard(App.MainWindow));
  EmptyClipboard();
  SetClipboardData(format, data);
  CloseClipboard();
}

static HGLOBAL TextData(const char* text) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, strlen(text) + 1);
  strcpy(static_cast<char*>(GlobalLock(memory)), text);
  GlobalUnlock(memory);
  return memory;
}

// Every case on the one clipboard, in one test: tests running side by side share it.
TEST_F(SendListQueue, CtrlVAndPasteFilesQueueCopiedFilesAndLeaveTextToTheEdits) {
  const Entries copied = {"C:\\first.txt", "Z:\\second.txt"};
  PutOnClipboard(CF_HDROP, MakeDrop({"C:\\first.txt", "\\\\server\\share\\x.txt", "Z:\\second.txt"}, true));
  SetFocus(Main.SendListBox);
  EXPECT_TRUE(CtrlV(Main.SendListBox));
  EXPECT_EQ(SendListEntries(), copied);
  // The clipboard keeps its list: it pastes again, from the MessageLine, whose text stays.
  SetWindowTextA(Main.MessageLine, "typed");
  SetFocus(Main.MessageLine);
  EXPECT_TRUE(CtrlV(Main.MessageLine));
  EXPECT_EQ(WindowText(Main.MessageLine), "typed");
  EXPECT_EQ(SendListEntries(), (Entries{copied[0], copied[1], copied[0], copied[1]}));
  SendMessageA(Main.SendListBox, LB_RESETCONTENT, 0, 0);
  // A held key queues once; Ctrl+Alt+V (AltGr) and a V alone are no paste.
  EXPECT_TRUE(PressKey(Main.SendListBox, 'V', {VK_CONTROL, VK_LCONTROL}, true));
  EXPECT_FALSE(PressKey(Main.SendListBox, 'V', {VK_CONTROL, VK_LCONTROL, VK_MENU, VK_RMENU}));
  EXPECT_FALSE(PressKey(Main.SendListBox, 'V', {}));
  EXPECT_TRUE(SendListEntries().empty());
  // The menu command pastes the same.
  Command(CommandPasteFiles);
  EXPECT_EQ(SendListEntries(), copied);
  SendMessageA(Main.SendListBox, LB_RESETCONTENT, 0, 0);

  // With the rename box shown, Ctrl+V in its field is the field's, and the main window takes
  // no paste, by key or by command.
  ShowWindow(App.RenameBox, SW_SHOW);
  SetFocus(Rename.Edit);
  EXPECT_FALSE(CtrlV(Rename.Edit));
  EXPECT_FALSE(CtrlV(Main.MessageLine));
  Command(CommandPasteFiles);
  EXPECT_TRUE(SendListEntries().empty());
  ShowWindow(App.RenameBox, SW_HIDE);
  // Nor is Ctrl+V in another window the main window's: the log window's pane.
  ShowWindow(App.LogWindow, SW_SHOW);
  SetFocus(LogWin.LogPane);
  EXPECT_FALSE(CtrlV(LogWin.LogPane));
  EXPECT_TRUE(SendListEntries().empty());
  ShowWindow(App.LogWindow, SW_HIDE);

  // Text on the clipboard: Ctrl+V pastes it into the MessageLine and "Paste files" does nothing.
  PutOnClipboard(CF_TEXT, TextData("pasted text"));
  SetWindowTextA(Main.MessageLine, "");
  SetFocus(Main.MessageLine);
  EXPECT_FALSE(CtrlV(Main.MessageLine));
  EXPECT_EQ(WindowText(Main.MessageLine), "pasted text");
  Command(CommandPasteFiles);
  EXPECT_TRUE(SendListEntries().empty());
  // And into the rename box's field.
  ShowWindow(App.RenameBox, SW_SHOW);
  SetWindowTextA(Rename.Edit, "");
  SetFocus(Rename.Edit);
  EXPECT_FALSE(CtrlV(Rename.Edit));
  EXPECT_EQ(WindowText(Rename.Edit), "pasted text");
  EXPECT_STREQ(Log.LogBuffer, "");

  ASSERT_TRUE(OpenClipboard(App.MainWindow));
  EmptyClipboard();
  CloseClipboard();
}

// The accelerators still go through the main loop's look at keys: Ctrl+E empties the SendList.
TEST_F(SendListQueue, AcceleratorsStillReachTheirWindow) {
  SendMessageA(Main.SendListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("C:\\x.txt"));
  SetActiveWindow(App.MainWindow);
  SetFocus(Main.SendListBox);
  ASSERT_EQ(GetActiveWindow(), App.MainWindow);
  EXPECT_TRUE(PressKey(Main.SendListBox, 'E', {VK_CONTROL, VK_LCONTROL}));
  EXPECT_TRUE(SendListEntries().empty());
}

// One line per item of a menu resource, submenus indented under their own line.
static void DescribeMenu(HMENU menu, const std::wstring& indent, std::vector<std::wstring>& lines) {
  for (int position = 0; position < GetMenuItemCount(menu); position++) {
    wchar_t text[128] = {};
    MENUITEMINFOW item = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
    item.dwTypeData = text;
    item.cch = 127;
    GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &item);
    // A separator's state is no part of what it shows.
    if (item.fType & MFT_SEPARATOR) {
      lines.push_back(indent + L"-----");
      continue;
    }
    std::wstring line = indent + (item.hSubMenu ? L"" : std::to_wstring(item.wID) + L" ") + text;
    if (item.fState & MFS_GRAYED) line += L" (grayed)";
    lines.push_back(line);
    if (item.hSubMenu) DescribeMenu(item.hSubMenu, indent + L"  ", lines);
  }
}

static std::vector<std::wstring> MenuResource(int resource) {
  HMENU menu = LoadMenuW(GetModuleHandleA(nullptr), MAKEINTRESOURCEW(resource));
  std::vector<std::wstring> lines;
  DescribeMenu(menu, L"", lines);
  DestroyMenu(menu);
  return lines;
}

TEST(QueueMenus, FileMenusHoldTheNewItemsAndEveryOldOneAsItWas) {
  const std::vector<std::wstring> english = {
      L"File",
      L"  40001 Set 'Save to' folder\tCtrl+X",
      L"  40011 Clear SendList\tCtrl+E",
      L"  40012 Add files...\tCtrl+O",
      L"  40013 Add folder...",
      L"  40014 Paste files\tCtrl+V",
      L"  40020 Dropped item as top folder",
      L"  40021 Pause sending\tCtrl+P",
      L"  40022 Cancel the file being sent\tCtrl+K",
      L"  -----",
      L"  40002 Quit\tCtrl+Q",
      L"Connect",
      L"  40003 Send 'Connection Request'\tCtrl+S",
      L"  40006 Wait for 'Connection Request'\tCtrl+W",
      L"  -----",
      L"  40030 Visible to other VOKs",
      L"  40031 Trusted PCs...",
      L"  40032 Accept only trusted PCs",
      L"40004 Log Window",
      L"40005 About",
  };
  const std::vector<std::wstring> japanese = {
      L"ファイル",
      L"  40001 保存先の設定\tCtrl+X",
      L"  40011 送信リストのクリア\tCtrl+E",
      L"  40012 ファイルを追加...\tCtrl+O",
      L"  40013 フォルダを追加...",
      L"  40014 ファイルを貼り付け\tCtrl+V",
      L"  40020 ドロップした項目を最上位にする",
      L"  40021 送信の一時停止\tCtrl+P",
      L"  40022 送信中のファイルを中止\tCtrl+K",
      L"  -----",
      L"  40002 終了\tCtrl+Q",
      L"接続",
      L"  40003 接続要求を送る\tCtrl+S",
      L"  40006 接続要求を待つ\tCtrl+W",
      L"  -----",
      L"  40030 他のVOKから見えるようにする",
      L"  40031 信頼するPC...",
      L"  40032 信頼するPCだけを受け入れる",
      L"40004 ログの表示",
      L"40005 バージョン情報",
  };
  EXPECT_EQ(MenuResource(103), english);
  EXPECT_EQ(MenuResource(101), japanese);
  StartProgramForTests();
  std::vector<std::wstring> shown;
  DescribeMenu(GetMenu(App.MainWindow), L"", shown);
  EXPECT_EQ(shown, english);
}

TEST(QueueMenus, CtrlOJoinsTheKeysAndCtrlVIsNoneOfThem) {
  StartProgramForTests();
  struct Key {
    BYTE flags;
    WORD key, command;
    bool operator==(const Key&) const = default;
  };
  const std::vector<Key> expected = {
      {FVIRTKEY, VK_RETURN, 40007},          {FVIRTKEY, VK_ESCAPE, 40008},
      {FVIRTKEY | FCONTROL, 'Q', 40002},     {FVIRTKEY | FCONTROL, 'E', 40011},
      {FVIRTKEY | FCONTROL, 'S', 40003},     {FVIRTKEY | FCONTROL, 'X', 40001},
      {FVIRTKEY | FSHIFT, VK_TAB, 40010},    {FVIRTKEY, VK_TAB, 40009},
      {FVIRTKEY | FCONTROL, 'W', 40006},     {FVIRTKEY | FCONTROL, 'O', 40012},
      {FVIRTKEY | FCONTROL, 'P', 40021},     {FVIRTKEY | FCONTROL, 'K', 40022},
  };
  ACCEL table[32];
  int count = CopyAcceleratorTableA(App.Accelerators, table, 32);
  std::vector<Key> keys;
  for (int i = 0; i < count; i++) keys.push_back({BYTE(table[i].fVirt & 0x7F), table[i].key, table[i].cmd});
  EXPECT_TRUE(keys == expected) << count << " keys";
}
