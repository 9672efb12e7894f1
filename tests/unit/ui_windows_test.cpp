// The main window's controls and commands, dropped files, the log window and its keys.
#include "test_program.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "program/startup.h"
#include "connection/command_queue.h"
#include "send/sender_state.h"
#include "ui/log_window.h"
#include "ui/main_window.h"
#include "ui/save_to_dialog.h"
#include "ui/window_helpers.h"
#include <gtest/gtest.h>
#include <commctrl.h>
#include <cstring>
#include <string>
#include <vector>
#include <initializer_list>

// The default code 1 marks the command as coming from an accelerator key; a menu choice would
// carry 0.
static void Command(HWND window, int command, WORD code = 1) {
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(command, code), 0);
}

// The id is 0, so the handler has to recognise the button by the handle in lParam.
static void Click(HWND window, HWND button) {
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

class UiWindows : public ::testing::Test {
 protected:
  // The log, the command queue and the connection flags belong to the whole program and keep what
  // an earlier test left, so each is emptied here. The latest-log pane holds its own copy of the
  // text and needs clearing apart from Log.
  void SetUp() override {
    StartProgramForTests();
    KillTimer(App.MainWindow, 1);
    memset(&Log, 0, sizeof Log);
    SetWindowTextA(Main.LatestLogPane, "");
    CommandQueueDiscard();
    App.CommandConnected = 0;
    App.IdleRequested = 0;
    ShowMainWindowAlone();
  }
  // The connected flag is dropped and the queue emptied again, so that a test that pretended to be
  // connected leaves nothing to be sent.
  void TearDown() override {
    HideProgramWindows();
    App.CommandConnected = 0;
    CommandQueueDiscard();
  }
};

TEST_F(UiWindows, EveryControlOfTheMainWindowIsInItsPlace) {
  struct Case {
    HWND* control;
    const char* className;
    int x, y, width, height;
    // Compared without WS_VISIBLE and WS_VSCROLL, so 0x50000000 and 0x40000000 count as the same
    // style here.
    DWORD style;
    // Only the bits 0x210 are compared, WS_EX_CLIENTEDGE and WS_EX_ACCEPTFILES. Windows may set
    // others by itself.
    DWORD extendedStyle;
    const char* text;  // nullptr: not compared
  };
  const Case cases[] = {
      {&Main.StatusLine, "Static", 8, 8, 624, 20, 0x5000008C, 0, nullptr},
      {&Main.SendingLine, "Static", 8, 88, 625, 20, 0x5000008C, 0, ""},
      {&Main.SendingProgress, "msctls_progress32", 8, 110, 376, 20, 0x50000001, 0, nullptr},
      {&Main.SendingSpeed, "Static", 386, 110, 254, 20, 0x5000008C, 0, ""},
      {&Main.ReceivingLine, "Static", 8, 136, 625, 20, 0x5000008C, 0, ""},
      {&Main.ReceivingProgress, "msctls_progress32", 8, 158, 376, 20, 0x50000001, 0, nullptr},
      {&Main.ReceivingSpeed, "Static", 386, 158, 254, 20, 0x5000008C, 0, ""},
      {&Main.SaveToLabel, "Static", 8, 32, 65, 20, 0x5000008C, 0, "Save to:"},
      {&Main.SaveToPane, "MyEdit", 80, 32, 553, 20, 0x50000880, 0, nullptr},
      {&Main.FreeSpacePane, "Static", 8, 56, 376, 20, 0x5000008C, 0, nullptr},
      {&Main.CounterPane, "Static", 392, 56, 240, 20, 0x50000082, 0, nullptr},
      {&Main.SendListBox, "ListBox", 8, 184, 625, 76, 0x50200000, 0x210, nullptr},
      {&Main.LatestLogPane, "MyEdit", 8, 264, 625, 115, 0x500008C4, 0x200, nullptr},
      {&Main.MessageLine, "MyEdit", 8, 380, 625, 27, 0x50000080, 0x200, nullptr},
      {&Main.DisconnectButton, "Button", 536, 4, 97, 25, 0x40000000, 0, "Disconnect"},
      {&Main.ResumeNowButton, "Button", 536, 88, 97, 25, 0x40000000, 0, "Resume Now"},
      {&Main.DontResumeButton, "Button", 423, 88, 113, 25, 0x40000000, 0, "Don't Resume"},
      // Below the message line, where the window grew: the whole transfer on each side.
      {&Main.OverallSendingProgress, "msctls_progress32", 8, 412, 100, 20, 0x50000001, 0, nullptr},
      {&Main.OverallSendingLine, "Static", 114, 412, 519, 20, 0x5000008C, 0, ""},
      {&Main.OverallReceivingProgress, "msctls_progress32", 8, 436, 100, 20, 0x50000001, 0, nullptr},
      {&Main.OverallReceivingLine, "Static", 114, 436, 519, 20, 0x5000008C, 0, ""},
      // The last row: whether the connection is encrypted and the peer trusted.
      {&Main.LinkLine, "Static", 8, 460, 625, 20, 0x5000008C, 0, ""},
  };
  // The positions and sizes are those of 96 DPI; at another DPI the whole layout grows with it,
  // and the list box keeps the height of its whole items.
  const int edges = 2 * GetSystemMetrics(SM_CYEDGE);
  // The item height depends on the font in use, so it is asked of the list box and not written
  // down as a number.
  const int itemHeight = static_cast<int>(SendMessageA(Main.SendListBox, LB_GETITEMHEIGHT, 0, 0));
  for (const Case& c : cases) {
    HWND control = *c.control;
    ASSERT_NE(control, nullptr) << c.className << " " << c.x << "," << c.y;
    EXPECT_EQ(GetParent(control), App.MainWindow);
    char name[64] = {};
    GetClassNameA(control, name, sizeof name);
    EXPECT_EQ(_stricmp(name, c.className), 0) << name;
    RECT box;
    GetWindowRect(control, &box);
    // GetWindowRect gives screen coordinates while the table holds client ones. Passing 2 points
    // converts both corners of the RECT in one call.
    MapWindowPoints(nullptr, App.MainWindow, reinterpret_cast<POINT*>(&box), 2);
    int height = ScaleForDpi(c.height);
    // A list box cuts its height down to whole items. With edges of 4 and items of 16, a height of
    // 76 leaves 72 inside, which is 4 items, so the box ends up 4 * 16 + 4 = 68 high.
    if (control == Main.SendListBox) height = (height - edges) / itemHeight * itemHeight + edges;
    EXPECT_EQ(box.left, ScaleForDpi(c.x)) << name << " at y " << c.y;
    EXPECT_EQ(box.top, ScaleForDpi(c.y)) << name << " at x " << c.x;
    EXPECT_EQ(box.right - box.left, ScaleForDpi(c.width)) << name << " at " << c.x << "," << c.y;
    EXPECT_EQ(box.bottom - box.top, height) << name << " at " << c.x << "," << c.y;
    // The resume buttons are created visible and hidden again by the return to idle; the list
    // box drops WS_VSCROLL while its scroll bar is not needed.
    DWORD ignored = WS_VISIBLE | WS_VSCROLL;
    DWORD style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE)) & ~ignored;
    EXPECT_EQ(style, c.style & ~ignored) << name << " at " << c.x << "," << c.y;
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(control, GWL_EXSTYLE)) & 0x210, c.extendedStyle) << name;
    // An empty string in the table is still compared and means that the control must start out
    // blank; only nullptr skips the check.
    if (c.text) EXPECT_EQ(WindowText(control), c.text);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)), App.WindowFont) << name;
  }
  EXPECT_EQ(SendMessageA(Main.MessageLine, EM_GETLIMITTEXT, 0, 0), 1023);
  // With FALSE in wParam the message returns the upper limit of the range, so positions on this
  // bar are percentages.
  EXPECT_EQ(SendMessageA(Main.SendingProgress, PBM_GETRANGE, FALSE, 0), 100);
  EXPECT_EQ(WindowText(Main.StatusLine),
            "Please set 'Save to' folder, and send or wait for 'Connection Request'.");
  EXPECT_EQ(SendMessageA(Main.Tooltip, TTM_GETTOOLCOUNT, 0, 0), 4);
}

TEST_F(UiWindows, MainWindowHasAFixedSizeAndItsMenu) {
  RECT client;
  GetClientRect(App.MainWindow, &client);
  // A client rectangle starts at 0,0, so right and bottom are its width and height. At 96 DPI the
  // last row ends at 460 + 20 = 480, which leaves 6 pixels below it.
  EXPECT_EQ(client.right, ScaleForDpi(640));
  EXPECT_EQ(client.bottom, ScaleForDpi(486));
  LONG style = GetWindowLongA(App.MainWindow, GWL_STYLE);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  HMENU systemMenu = GetSystemMenu(App.MainWindow, FALSE);
  // GetMenuState returns -1 only for an item that is not in the menu, so this fails for an item
  // that is merely greyed.
  EXPECT_EQ(GetMenuState(systemMenu, SC_SIZE, MF_BYCOMMAND), UINT(-1));
  EXPECT_EQ(GetMenuState(systemMenu, SC_MAXIMIZE, MF_BYCOMMAND), UINT(-1));
  char item[128] = {};
  GetMenuStringA(GetMenu(App.MainWindow), 40006, item, sizeof item, MF_BYCOMMAND);
  EXPECT_STREQ(item, "Wait for 'Connection Request'\tCtrl+W");
}

// At every DPI each window's controls lie inside its client area and apart from each other;
// only the status and sending lines, and the top of the sending speed, run under the buttons
// shown over them.
TEST_F(UiWindows, NoControlOverlapsAnotherOrLeavesItsWindow) {
  struct Pair {
    HWND line, button;
  };
  // At 96 DPI the status line covers y 8 to 28 and Disconnect y 4 to 29. The resume buttons run
  // from y 88 to 113, over the whole sending line and over the top 3 pixels of the sending speed,
  // which starts at 110.
  const Pair underButtons[] = {{Main.StatusLine, Main.DisconnectButton},
                               {Main.SendingLine, Main.ResumeNowButton},
                               {Main.SendingLine, Main.DontResumeButton},
                               {Main.SendingSpeed, Main.ResumeNowButton},
                               {Main.SendingSpeed, Main.DontResumeButton}};
  // Both orders are accepted, because the controls come in Z order and either one of a pair may be
  // met first.
  auto allowed = [&](HWND a, HWND b) {
    for (const Pair& p : underButtons)
      if ((a == p.line && b == p.button) || (a == p.button && b == p.line)) return true;
    return false;
  };
  HWND windows[] = {App.MainWindow, App.SaveToDialog, App.ConnectDialog, App.ExistingFilePrompt,
                    App.RenameBox, App.LogWindow, App.PairingWindow, App.TrustedPcsWindow};
  for (HWND window : windows) {
    std::vector<HWND> controls;
    // The walk goes over the direct children only, and it includes hidden ones. Buttons that show
    // up later, such as the resume buttons, are therefore measured too.
    for (HWND c = GetWindow(window, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) controls.push_back(c);
    RECT client;
    GetClientRect(window, &client);
    char windowClass[64] = {};
    GetClassNameA(window, windowClass, sizeof windowClass);
    std::vector<RECT> boxes;
    for (HWND c : controls) {
      RECT box;
      GetWindowRect(c, &box);
      MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&box), 2);
      EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= client.right && box.bottom <= client.bottom)
          << windowClass << ": control " << WindowText(c) << " at " << box.left << "," << box.top << " size "
          << box.right - box.left << "x" << box.bottom - box.top << " outside " << client.right << "x" << client.bottom;
      // A box is added even when the check above failed, so that boxes[i] keeps belonging to
      // controls[i] in the loops below.
      boxes.push_back(box);
    }
    for (size_t i = 0; i < controls.size(); i++)
      for (size_t j = i + 1; j < controls.size(); j++) {
        RECT common;
        // IntersectRect returns zero when the rectangles only touch. Don't Resume ends at 423 +
        // 113 = 536, exactly where Resume Now begins, and that is no overlap.
        if (allowed(controls[i], controls[j]) || !IntersectRect(&common, &boxes[i], &boxes[j])) continue;
        ADD_FAILURE() << windowClass << ": '" << WindowText(controls[i]) << "' at " << boxes[i].left << ","
                      << boxes[i].top << " overlaps '" << WindowText(controls[j]) << "' at " << boxes[j].left
                      << "," << boxes[j].top;
      }
  }
}

TEST_F(UiWindows, ConnectionMenusAreGreyedAndEnabledTogether) {
  HMENU menu = GetMenu(App.MainWindow);
  // The state is set to disabled first and enabled afterwards, so both directions are tested
  // whatever the menus were before.
  SetConnectionMenusEnabled(false);
  for (UINT command : {40001u, 40003u, 40006u, 40005u})
    EXPECT_TRUE(GetMenuState(menu, command, MF_BYCOMMAND) & MF_GRAYED) << command;
  // These commands stay available while the connection ones are grey.
  for (UINT command : {40002u, 40004u, 40011u, 40012u, 40013u, 40014u})
    EXPECT_FALSE(GetMenuState(menu, command, MF_BYCOMMAND) & MF_GRAYED) << command;
  SetConnectionMenusEnabled(true);
  for (UINT command : {40001u, 40003u, 40006u, 40005u})
    EXPECT_FALSE(GetMenuState(menu, command, MF_BYCOMMAND) & MF_GRAYED) << command;
}

// The new paths go after the one already queued. The network path is left out, and the folder
// dropped twice is listed twice, since duplicates are kept.
TEST_F(UiWindows, DropAddsDrivePathsOnlyInOrder) {
  SendMessageA(Main.SendListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("C:\\queued.txt"));
  HGLOBAL drop = MakeDrop({"C:\\folder", "\\\\server\\share\\file.txt", "Z:\\tmp\\b.txt", "C:\\folder"});
  SendMessageA(App.MainWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  EXPECT_EQ(SendListEntries(),
            (std::vector<std::string>{"C:\\queued.txt", "C:\\folder", "Z:\\tmp\\b.txt", "C:\\folder"}));
  // Command 40011 empties the list, which also keeps these entries from reaching the next test.
  Command(App.MainWindow, 40011);
  EXPECT_TRUE(SendListEntries().empty());
}

// The shell drops on the list box itself (it accepts files); the list box passes the drop
// on to the main window, whose handler lists the paths.
TEST_F(UiWindows, DropOnTheListBoxReachesTheMainWindow) {
  // Without this style the shell would not offer a drop to the list box at all.
  EXPECT_TRUE(GetWindowLongA(Main.SendListBox, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  HGLOBAL drop = MakeDrop({"Z:\\tmp\\dropped.txt", "\\\\server\\share\\no.txt", "C:\\folder"});
  SendMessageA(Main.SendListBox, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  // The list is read right after SendMessageA returns, so the list box has to pass the drop on at
  // once and not post it for later.
  EXPECT_EQ(SendListEntries(), (std::vector<std::string>{"Z:\\tmp\\dropped.txt", "C:\\folder"}));
  Command(App.MainWindow, 40011);
}

TEST_F(UiWindows, MessageLineSendsTrimmedTextOnlyWhenConnected) {
  strcpy(App.LocalName, "alpha");
  struct Case {
    int connected;
    const char* typed;
    const char* queued;  // nullptr: nothing sent, the field keeps the text
    const char* logged;
  };
  // The first row fails for want of a connection, the second because nothing is left after
  // trimming. In the third the spaces at both ends go, the one inside stays, and the local name is
  // put in front.
  const Case cases[] = {
      {0, "hello", nullptr, nullptr},
      {1, "    ", nullptr, nullptr},
      {1, "  hi there  ", "ECHO alpha>hi there", "alpha>hi there\r\n"},
  };
  for (const Case& c : cases) {
    CommandQueueDiscard();
    memset(&Log, 0, sizeof Log);
    App.CommandConnected = c.connected;
    SetWindowTextA(Main.MessageLine, c.typed);
    // Enter sends only while the message line has the focus, so the test stops here if the focus
    // could not be set; the checks below would prove nothing.
    SetFocus(Main.MessageLine);
    ASSERT_EQ(GetFocus(), Main.MessageLine);
    Command(App.MainWindow, 40007);
    if (c.queued == nullptr) {
      EXPECT_EQ(CommandQueue.queuedLength, 0u) << c.typed;
      // Text that was not sent stays exactly as typed, spaces included, so the user can still send
      // it later.
      EXPECT_EQ(WindowText(Main.MessageLine), c.typed);
      EXPECT_STREQ(Log.LogBuffer, "");
    } else {
      // The command is queued together with its closing zero: 19 characters of text make 20 bytes.
      // The explicit length keeps that zero in the comparison.
      EXPECT_EQ(std::string(CommandQueue.queuedBytes, CommandQueue.queuedLength), std::string(c.queued) + '\0');
      EXPECT_EQ(WindowText(Main.MessageLine), "");
      EXPECT_STREQ(Log.LogBuffer, c.logged);
    }
  }
  // Enter while the focus is elsewhere sends nothing.
  CommandQueueDiscard();
  SetWindowTextA(Main.MessageLine, "later");
  SetFocus(Main.SendListBox);
  Command(App.MainWindow, 40007);
  EXPECT_EQ(CommandQueue.queuedLength, 0u);
  EXPECT_EQ(WindowText(Main.MessageLine), "later");
}

// Both directions lead to the same place, because the message line is where Tab goes from the list
// box either way.
TEST_F(UiWindows, TabKeysFocusTheMessageLine) {
  for (int command : {40009, 40010}) {
    SetFocus(Main.SendListBox);
    Command(App.MainWindow, command);
    EXPECT_EQ(GetFocus(), Main.MessageLine) << command;
  }
}

TEST_F(UiWindows, ResumeButtonsSetTheChoiceAndStopTheHashing) {
  struct Case {
    HWND* button;
    int choice;
  };
  const Case cases[] = {{&Main.ResumeNowButton, 2}, {&Main.DontResumeButton, 3}};
  for (const Case& c : cases) {
    // Neither button sets -1, so a click that did nothing cannot pass for a choice.
    Sender.ResumeChoice = -1;
    Sender.SenderVerifyPending = 1;
    // The line, the bar and the speed are all filled first; otherwise the checks for an empty
    // display would pass without anything being cleared.
    SetSendingDisplay("hashing", 40, "1 KB/sec");
    Click(App.MainWindow, *c.button);
    EXPECT_EQ(Sender.ResumeChoice, c.choice);
    EXPECT_EQ(Sender.SenderVerifyPending, 0);
    EXPECT_EQ(WindowText(Main.SendingLine), "");
    EXPECT_EQ(WindowText(Main.SendingSpeed), "");
    EXPECT_EQ(SendMessageA(Main.SendingProgress, PBM_GETPOS, 0, 0), 0);
  }
  // The choice belongs to the whole program and the fixture does not reset it, so the test puts it
  // back to 0 itself.
  Sender.ResumeChoice = 0;
}

TEST_F(UiWindows, CommandsAreIgnoredWhileADialogIsOpen) {
  SendMessageA(Main.SendListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("C:\\kept.txt"));
  // SW_SHOWNA shows the dialog without activating it. Its being visible is enough to make the main
  // window ignore commands and button clicks.
  ShowWindow(App.SaveToDialog, SW_SHOWNA);
  Command(App.MainWindow, 40011);
  Sender.ResumeChoice = -1;
  Click(App.MainWindow, Main.ResumeNowButton);
  EXPECT_EQ(SendListEntries().size(), 1u);
  EXPECT_EQ(Sender.ResumeChoice, -1);
  ShowWindow(App.SaveToDialog, SW_HIDE);
  // The same command now works, which shows that the open dialog was what held it back before.
  Command(App.MainWindow, 40011);
  EXPECT_TRUE(SendListEntries().empty());
  Sender.ResumeChoice = 0;
}

TEST_F(UiWindows, StaticColoursKeepTheLogPaneWhite) {
  HDC dc = GetDC(App.MainWindow);
  // The mode starts as OPAQUE so that a change is noticed. The log pane has to be asked first: the
  // second message leaves the DC TRANSPARENT, and the check for OPAQUE would then fail.
  SetBkMode(dc, OPAQUE);
  LRESULT brush = SendMessageA(App.MainWindow, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                               reinterpret_cast<LPARAM>(Main.LatestLogPane));
  EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), App.WhiteBrush);
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  // This pane is an edit control, yet the message for static controls applies, since Windows also
  // sends it for edit controls that are read-only or disabled.
  brush = SendMessageA(App.MainWindow, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                       reinterpret_cast<LPARAM>(Main.SaveToPane));
  EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), App.BackgroundBrush);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  ReleaseDC(App.MainWindow, dc);
}

TEST_F(UiWindows, DialogIsCentredOverTheMainWindow) {
  CentreOverMainWindow(App.ConnectDialog);
  RECT main, box;
  GetWindowRect(App.MainWindow, &main);
  GetWindowRect(App.ConnectDialog, &box);
  // CentreOverMainWindow shows the dialog as well as placing it; the test makes no ShowWindow call
  // before this.
  EXPECT_TRUE(IsWindowVisible(App.ConnectDialog));
  // Here the position must match to the pixel, odd pixels rounded by the division. With the main
  // window from 100 to 746 and a box 301 wide, left is (846 - 301) / 2 = 272.
  EXPECT_EQ(box.left, (main.left + main.right - (box.right - box.left)) / 2);
  EXPECT_EQ(box.top, (main.top + main.bottom - (box.bottom - box.top)) / 2);
  ShowWindow(App.ConnectDialog, SW_HIDE);
}

TEST_F(UiWindows, LogWindowEraseEmptiesOnlyTheLog) {
  for (const char* line : {"one", "two"}) AppendLog(line);
  // A count is set by hand so that the check after the erase can show it survived.
  Log.ErrorCount = 3;
  Command(App.MainWindow, 40004);
  EXPECT_TRUE(IsWindowVisible(App.LogWindow));
  // A line that arrives while the window is open does not go into its pane at once; the Refresh
  // button appears instead.
  AppendLog("three");
  ASSERT_TRUE(IsWindowVisible(LogWin.RefreshButton));
  Click(App.LogWindow, LogWin.EraseButton);
  EXPECT_STREQ(Log.LogBuffer, "");
  EXPECT_EQ(WindowText(LogWin.LogPane), "");
  EXPECT_FALSE(IsWindowVisible(LogWin.RefreshButton));
  // The main window's pane keeps all three lines, including the one added while the log window was
  // open, because Erase clears only the log itself and the log window's pane.
  EXPECT_EQ(WindowText(Main.LatestLogPane), "one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(Log.ErrorCount, 3);
  Click(App.LogWindow, LogWin.CloseButton);
  EXPECT_FALSE(IsWindowVisible(App.LogWindow));
  EXPECT_EQ(WindowText(LogWin.LogPane), "");
}

TEST_F(UiWindows, LogWindowKeys) {
  Command(App.MainWindow, 40004);
  ASSERT_TRUE(IsWindowVisible(App.LogWindow));
  // Tab with the Refresh button hidden moves between Erase Log and Close only.
  SetFocus(LogWin.LogPane);
  std::vector<HWND> visited;
  for (int i = 0; i < 4; i++) {
    Command(App.LogWindow, 40009);
    visited.push_back(GetFocus());
  }
  // Four steps take in the wrap from Close back to Erase Log, and show that the pane and the
  // hidden button are both passed over.
  EXPECT_EQ(visited, (std::vector<HWND>{LogWin.EraseButton, LogWin.CloseButton, LogWin.EraseButton,
                                         LogWin.CloseButton}));
  SetFocus(LogWin.LogPane);
  Command(App.LogWindow, 40010);
  // Going backwards from the pane starts at the last button, so the first stop is Close.
  EXPECT_EQ(GetFocus(), LogWin.CloseButton);
  Command(App.LogWindow, 40010);
  EXPECT_EQ(GetFocus(), LogWin.EraseButton);
  // With Refresh shown, Tab from the pane reaches it first; Enter on it refreshes.
  AppendLog("new");
  SetFocus(LogWin.LogPane);
  Command(App.LogWindow, 40009);
  EXPECT_EQ(GetFocus(), LogWin.RefreshButton);
  Command(App.LogWindow, 40007);
  // Refreshing brings the pane up to date and hides the button again. The pane holds only this one
  // line because SetUp cleared the log.
  EXPECT_FALSE(IsWindowVisible(LogWin.RefreshButton));
  EXPECT_EQ(WindowText(LogWin.LogPane), "new\r\n");
  // Esc does nothing; Enter in the pane closes the window.
  SetFocus(LogWin.LogPane);
  Command(App.LogWindow, 40008);
  EXPECT_TRUE(IsWindowVisible(App.LogWindow));
  // What Enter does depends on the focus: on Refresh it refreshed, while from the pane it closes
  // the window.
  Command(App.LogWindow, 40007);
  EXPECT_FALSE(IsWindowVisible(App.LogWindow));
}
