// The batched panes: many writes reach the controls a few times a second, a read or a wait
// for the user finds every control up to date, and SendList changes do not repaint per item.
// A spy, subclassed over each control, counts what actually reaches it.
#include "send_fixture.h"
#include "test_program.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "receive/receive_display.h"
#include "send/send_display.h"
#include "send/send_pump.h"
#include "ui/display_batch.h"
#include "ui/log_window.h"
#include "ui/main_window.h"
#include "ui/save_to_dialog.h"
#include "ground/free_space.h"
#include <commctrl.h>
#include <cstring>
#include <string>
#include <initializer_list>

namespace {

struct Spy {
  HWND control = nullptr;
  int writes = 0;           // texts set, edits, bar positions
  std::string lastText;     // the last WM_SETTEXT
  bool redrawOff = false;
  int itemChanges = 0;
  int itemChangesRepainted = 0;   // list changes made while the list repaints

  explicit Spy(HWND watched);
  ~Spy();
};

std::string NarrowText(const wchar_t* text) {
  if (text == nullptr) return "";
  char narrow[4096] = {};
  WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow - 1, nullptr, nullptr);
  return narrow;
}

LRESULT CALLBACK SpyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  Spy* spy = reinterpret_cast<Spy*>(data);
  switch (message) {
    case WM_SETTEXT:
      ++spy->writes;
      // A subclass of comctl32 receives the text as UTF-16.
      spy->lastText = NarrowText(reinterpret_cast<const wchar_t*>(lParam));
      break;
    case EM_REPLACESEL:
    case PBM_SETPOS:
      ++spy->writes;
      break;
    case WM_SETREDRAW:
      spy->redrawOff = wParam == 0;
      break;
    case LB_ADDSTRING:
    case LB_DELETESTRING:
      ++spy->itemChanges;
      if (!spy->redrawOff) ++spy->itemChangesRepainted;
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

Spy::Spy(HWND watched) : control(watched) {
  SetWindowSubclass(control, SpyProc, 77, reinterpret_cast<DWORD_PTR>(this));
}
Spy::~Spy() { RemoveWindowSubclass(control, SpyProc, 77); }

// At most one catch-up per started quarter of a second, and the first may come at once.
int CatchUpBound(ULONGLONG began) { return 2 + int((GetTickCount64() - began) / 250); }

}  // namespace

class DisplayBatch : public SendFixture {
 protected:
  void SetUp() override {
    SendFixture::SetUp();
    ResetLogForTests();
    DisplayCatchUp();
  }
};

TEST_F(DisplayBatch, LogLinesReachTheBufferAtOnceAndThePanesAFewTimesASecond) {
  std::string all;
  ULONGLONG began = GetTickCount64();
  {
    Spy latest(Main.LatestLogPane), whole(LogWin.LogPane);
    for (int i = 0; i < 300; i++) {
      std::string line = "line " + std::to_string(i);
      AppendLog(line.c_str());
      all += line + "\r\n";
    }
    // Every line is in the LogBuffer, in order, before any pane was read.
    EXPECT_EQ(std::string(Log.LogBuffer), all);
    EXPECT_EQ(Log.LatestLogLines, 6);
    EXPECT_LE(latest.writes, CatchUpBound(began));
    // The hidden log window's pane waits until it is read or shown.
    EXPECT_EQ(whole.writes, 0);
  }
  // A read brings them up to date.
  EXPECT_EQ(WindowText(Main.LatestLogPane), "line 294\r\nline 295\r\nline 296\r\nline 297\r\nline 298\r\nline 299\r\n");
  EXPECT_EQ(WindowText(LogWin.LogPane), all);
}

TEST_F(DisplayBatch, PanesTakeTheLastWriteAndShowItWhenRead) {
  struct Case {
    const char* what;
    HWND control;
    void (*write)(int);
    std::string (*expected)();   // the text after the last write; nullptr for a bar at 250 % 101
  };
  auto number = [] { return std::string(" 250"); };
  // The reading written last (FreeSpace holds it); a further live reading could differ.
  auto freeSpace = [] { return std::string(FreeSpaceText(true, App.FreeSpace)); };
  const Case cases[] = {
      {"sending line", Main.SendingLine, [](int i) { SendDisplayLine(("send " + std::to_string(i)).c_str()); }, number},
      {"sending speed", Main.SendingSpeed, [](int i) { SendDisplaySpeed(("speed " + std::to_string(i)).c_str()); }, number},
      {"sending bar", Main.SendingProgress, [](int i) { SendDisplayProgress(i % 101); }, nullptr},
      {"receiving line", Main.ReceivingLine, [](int i) { ShowReceivingLine(("recv " + std::to_string(i)).c_str()); }, number},
      {"receiving speed", Main.ReceivingSpeed, [](int i) { ShowReceivingSpeed(("rate " + std::to_string(i)).c_str()); }, number},
      {"receiving bar", Main.ReceivingProgress, [](int i) { ShowReceivingProgress(unsigned(i % 101)); }, nullptr},
      {"free space", Main.FreeSpacePane, [](int) { UpdateFreeSpace(); }, freeSpace},
      {"dialog's free space", SaveTo.DialogFreeSpacePane, [](int) { UpdateFreeSpace(); }, freeSpace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DisplayCatchUp();
    ULONGLONG began = GetTickCount64();
    {
      Spy spy(c.control);
      for (int i = 0; i <= 250; i++) c.write(i);
      EXPECT_LE(spy.writes, CatchUpBound(began));
    }
    if (c.expected == nullptr) {
      EXPECT_EQ(SendMessageA(c.control, PBM_GETPOS, 0, 0), 250 % 101);
    } else {
      std::string expected = c.expected();
      std::string text = WindowText(c.control);
      ASSERT_GE(text.size(), expected.size());
      EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
    }
  }
}

// A received file asks for the free space again; the panes show the new reading when read.
// The disk's figure may move between any two live readings, so each pane is compared with
// the reading the catch-up itself took: FreeSpace starts from a figure no volume has, and
// a readable folder alternates with an unreadable one, so each new text differs from the last.
TEST_F(DisplayBatch, FreeSpaceAfterAFileIsReadAgainAtTheCatchUp) {
  const std::string kept = App.SaveToFolder;
  struct Case {
    const char* folder;
    bool known;
  };
  const Case cases[] = {{kept.c_str(), true}, {"Q:\\no such drive\\", false}};
  for (HWND pane : {Main.FreeSpacePane, SaveTo.DialogFreeSpacePane}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.folder);
      DisplayCatchUp();
      strcpy(App.SaveToFolder, c.folder);
      SetWindowTextA(pane, "stale");
      App.FreeSpace = 42;
      UpdateFreeSpaceLater();
      std::string text = WindowText(pane);
      EXPECT_NE(App.FreeSpace, 42u) << "the catch-up did not read the free space again";
      EXPECT_EQ(text, FreeSpaceText(c.known, App.FreeSpace));
    }
  }
  strcpy(App.SaveToFolder, kept.c_str());
  UpdateFreeSpace();
}

// Whatever the user is asked, the main window shows what was written before.
TEST_F(DisplayBatch, EveryWaitForTheUserFindsThePanesUpToDate) {
  struct Case {
    const char* what;
    void (*open)();
    HWND* window;
  };
  const Case cases[] = {
      {"existing-file prompt", ShowExistingFilePrompt, &App.ExistingFilePrompt},
      {"rename box", ShowRenameBox, &App.RenameBox},
      {"save-to dialog", OpenSaveToDialog, &App.SaveToDialog},
      {"log window", [] { ShowWindow(App.LogWindow, SW_SHOWNA); }, &App.LogWindow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DisplayCatchUp();
    Spy latest(Main.LatestLogPane), line(Main.SendingLine);
    AppendLog(c.what);
    SendDisplayLine(c.what);
    c.open();
    EXPECT_NE(latest.lastText.find(c.what), std::string::npos) << latest.lastText;
    EXPECT_EQ(line.lastText, c.what);
    ShowWindow(*c.window, SW_HIDE);
    App.SendState = SendIdle;
  }
}

TEST_F(DisplayBatch, FolderExpansionAndFinishedEntriesDoNotRepaintTheSendList) {
  MakeFolder("many");
  for (int i = 0; i < 40; i++) MakeFile("many\\f" + std::to_string(i) + ".dat", 1);
  QueueEntry(Path("many"));
  {
    Spy list(Main.SendListBox);
    SendPump();
    // Forty children added, the folder's own entry removed, all while the list does not
    // repaint (the sender's list messages go to the list box itself, past any subclass, so
    // the spy sees only the repainting switched off).
    ASSERT_EQ(ListEntries().size(), 40u);
    EXPECT_TRUE(list.redrawOff);
    DisplayCatchUp();
    EXPECT_FALSE(list.redrawOff);
  }
}
