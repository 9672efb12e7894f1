// Where the windows that wait for the user open: centred on the main window wherever it is,
// and wholly on its monitor when the main window stands near an edge.
#include <gtest/gtest.h>
#include <windows.h>
#include <initializer_list>
#include "test_program.h"
#include "ground/app_state.h"
#include "send/send_pump.h"
#include "send/sender_state.h"

namespace {

// The result is in screen coordinates, the same as the work area, so the two can be compared
// directly.
RECT WindowRect(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  return rect;
}

// GetMonitorInfoA fails unless cbSize is filled in first. rcWork leaves out the taskbar, and the
// nearest monitor is taken even when the main window lies off every screen.
RECT WorkArea() {
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoA(MonitorFromWindow(App.MainWindow, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor.rcWork;
}

// The window is held as a pointer to its handle because the table is built before SetUp starts the
// program, when the handle does not exist yet.
struct Opening {
  const char* what;
  void (*open)();
  HWND* window;
};

const Opening Openings[] = {
    {"existing-file prompt", ShowExistingFilePrompt, &App.ExistingFilePrompt},
    {"rename box", ShowRenameBox, &App.RenameBox},
    {"log window", [] { SendMessageA(App.MainWindow, WM_COMMAND, MAKEWPARAM(40004, 0), 0); }, &App.LogWindow},
};

class UiWindowPlaces : public ::testing::Test {
 protected:
  void SetUp() override {
    StartProgramForTests();
    KillTimer(App.MainWindow, 1);
  }
  // The main window goes back to the corner because the next test would otherwise start from
  // wherever this one moved it.
  void TearDown() override {
    for (const Opening& opening : Openings) ShowWindow(*opening.window, SW_HIDE);
    App.SendState = SendIdle;
    SetWindowPos(App.MainWindow, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  static void Hide(HWND window) { ShowWindow(window, SW_HIDE); }
};

TEST_F(UiWindowPlaces, WaitingWindowsOpenCentredOnTheMainWindow) {
  for (POINT at : {POINT{300, 200}, POINT{40, 60}}) {
    SetWindowPos(App.MainWindow, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT main = WindowRect(App.MainWindow);
    for (const Opening& opening : Openings) {
      SCOPED_TRACE(opening.what);
      Hide(*opening.window);
      opening.open();
      RECT box = WindowRect(*opening.window);
      EXPECT_TRUE(IsWindowVisible(*opening.window));
      // Halving can put the centres one pixel apart. A main window from 300 to 946 has its centre
      // at 623; a box 301 wide placed at 472 ends at 773, and its centre comes out as 622.
      EXPECT_NEAR((box.left + box.right) / 2, (main.left + main.right) / 2, 1);
      EXPECT_NEAR((box.top + box.bottom) / 2, (main.top + main.bottom) / 2, 1);
      Hide(*opening.window);
      // The state goes back to idle after each window, so that the next opener does not start from
      // what this one left.
      App.SendState = SendIdle;
    }
  }
}

TEST_F(UiWindowPlaces, NearAnEdgeTheyStayWhollyOnTheMonitor) {
  // The work area is read before the move, while the main window still says which monitor is
  // meant.
  RECT work = WorkArea();
  RECT main = WindowRect(App.MainWindow);
  // Most of the main window beyond the right and bottom edges.
  SetWindowPos(App.MainWindow, nullptr, work.right - 60, work.bottom - 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  main = WindowRect(App.MainWindow);
  for (const Opening& opening : Openings) {
    SCOPED_TRACE(opening.what);
    Hide(*opening.window);
    opening.open();
    // Only 60 pixels of the main window's width are still on the work area. With a client area 640
    // wide at 96 DPI its centre is at least 260 pixels past the right edge, so a window that was
    // merely centred would fail here.
    RECT box = WindowRect(*opening.window);
    EXPECT_GE(box.left, work.left);
    EXPECT_GE(box.top, work.top);
    // The right and bottom of a RECT lie one past the last pixel, so a window may touch the edge
    // exactly.
    EXPECT_LE(box.right, work.right);
    EXPECT_LE(box.bottom, work.bottom);
    Hide(*opening.window);
    App.SendState = SendIdle;
  }
}

}  // namespace
