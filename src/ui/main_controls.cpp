// The main window's child controls and tooltips, created when the window is created.
#include "ui/main_window.h"
#include "ui/display_batch.h"
#include "ui/overall_display.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ui/window_helpers.h"
#include "ground/free_space.h"
#include <commctrl.h>

// Builds the main window's child controls at fixed pixel positions and keeps their handles in
// Main, where the views and handlers look them up. MainWindowCreateControls runs the steps in the
// order they depend on: the window's own handle is recorded first and the controls are made next.
// Only then are their reads watched, the tooltips attached, the bars zeroed and the free space
// written, since these steps take the handles from Main.
constexpr DWORD StaticLine = WS_CHILD | WS_VISIBLE | SS_NOPREFIX | SS_LEFTNOWORDWRAP;
constexpr DWORD CounterStyle = WS_CHILD | WS_VISIBLE | SS_NOPREFIX | SS_RIGHT;
constexpr DWORD ProgressStyle = WS_CHILD | WS_VISIBLE | PBS_SMOOTH;
constexpr DWORD SaveToPaneStyle = WS_CHILD | WS_VISIBLE | ES_READONLY | ES_AUTOHSCROLL;
constexpr DWORD ListStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL;
constexpr DWORD LogPaneStyle =
    WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_READONLY;
constexpr DWORD MessageLineStyle = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
constexpr DWORD ButtonShown = WS_CHILD | WS_VISIBLE;

static HWND Control(HWND parent, DWORD extendedStyle, const char* className, const char* text, DWORD style,
                    int x, int y, int width, int height) {
  return CreateTopWindow(extendedStyle, className, text, style, x, y, width, height, parent);
}

static void CreateControls(HWND w) {
  Main.StatusLine = Control(w, 0, "Static", "", StaticLine, 8, 8, 624, 20);
  Main.SendingLine = Control(w, 0, "Static", "", StaticLine, 8, 88, 625, 20);
  Main.SendingProgress = Control(w, 0, PROGRESS_CLASSA, nullptr, ProgressStyle, 8, 110, 376, 20);
  Main.SendingSpeed = Control(w, 0, "Static", "", StaticLine, 386, 110, 254, 20);
  Main.ReceivingLine = Control(w, 0, "Static", "", StaticLine, 8, 136, 625, 20);
  Main.ReceivingProgress = Control(w, 0, PROGRESS_CLASSA, nullptr, ProgressStyle, 8, 158, 376, 20);
  Main.ReceivingSpeed = Control(w, 0, "Static", "", StaticLine, 386, 158, 254, 20);
  Main.SaveToLabel = Control(w, 0, "Static", Text("Save to:", "保存先："), StaticLine, 8, 32, 65, 20);
  Main.SaveToPane = Control(w, 0, "MyEdit", App.SaveToFolder, SaveToPaneStyle, 80, 32, 553, 20);
  Main.FreeSpacePane = Control(w, 0, "Static", "", StaticLine, 8, 56, 376, 20);
  Main.CounterPane = Control(w, 0, "Static", "", CounterStyle, 392, 56, 240, 20);
  // Wide: its entries are names as they are, whatever the code page writes.
  Main.SendListBox = CreateWideControl(WS_EX_CLIENTEDGE | WS_EX_ACCEPTFILES, L"Listbox", ListStyle, 8, 184,
                                       625, 76, w);
  Main.LatestLogPane = Control(w, WS_EX_CLIENTEDGE, "MyEdit", "", LogPaneStyle, 8, 264, 625, 115);
  Main.MessageLine = Control(w, WS_EX_CLIENTEDGE, "MyEdit", "", MessageLineStyle, 8, 380, 625, 27);
  Main.DisconnectButton = Control(w, 0, "Button", Text("Disconnect", "切断"), WS_CHILD, 536, 4, 97, 25);
  Main.ResumeNowButton =
      Control(w, 0, "Button", Text("Resume Now", "今すぐ再開"), ButtonShown, 536, 88, 97, 25);
  Main.DontResumeButton =
      Control(w, 0, "Button", Text("Don't Resume", "再開しない"), ButtonShown, 423, 88, 113, 25);
}

static void AddTool(HWND control, const char* text) {
  TOOLINFOA tool = {};
  tool.cbSize = sizeof tool;
  // TTF_IDISHWND makes uId a window handle, so the tip covers the whole control; TTF_SUBCLASS lets
  // the tooltip watch the control's mouse messages without the main window relaying them.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = App.MainWindow;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = const_cast<char*>(text);
  SendMessageA(Main.Tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

static void CreateTooltips(HWND w) {
  Main.Tooltip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, w, nullptr, App.Instance, nullptr);
  if (Main.Tooltip == nullptr) FailAndExit("Unable to create window.");
  AddTool(Main.SaveToPane,
          Text("This is the folder to store the received files. You can set the folder from 'File' menu.",
               "受信したファイルの保存先です。「ファイル」メニューの中から設定できます。"));
  AddTool(Main.SendListBox,
          Text("Drag&&Drop the files or the folders you want to transmit.",
               "ここに、送信したいファイルをドラッグ＆ドロップしてください。フォルダも指定できます。"));
  AddTool(Main.LatestLogPane,
          Text("The latest logs shown here. Click the 'Log Window' menu for all the logs.",
               "ここには、最新のログが表示されます。全体のログを見るには、「ログの表示」メニューを選んでください。"));
  AddTool(Main.MessageLine,
          Text("Write your message if any. Press 'Enter' key to transmit this message while connected to "
               "your counterpart.",
               "ここに、メッセージを入力してください。接続中に Enter を押すと送信できます。"));
}

static void ResetProgress(HWND bar) {
  // The range 0 to 100 lets PaneProgressLater's percent serve directly as the bar position.
  SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendMessageA(bar, PBM_SETSTEP, 1, 0);
  SendMessageA(bar, PBM_SETPOS, 0, 0);
}

static void WatchBatchedReads() {
  // These eight controls take half of the 16 places in CatchingControls; once none is free,
  // CatchUpBeforeReads leaves a control unwatched without reporting it.
  const HWND batched[] = {Main.SendingLine,     Main.SendingProgress, Main.SendingSpeed,  Main.ReceivingLine,
                          Main.ReceivingProgress, Main.ReceivingSpeed, Main.FreeSpacePane, Main.LatestLogPane};
  for (HWND control : batched) CatchUpBeforeReads(control);
}

void MainWindowCreateControls(HWND window) {
  // The handlers below and the helpers other windows call need the handle before
  // CreateWindow returns it.
  App.MainWindow = window;
  CreateControls(window);
  OverallDisplayCreate(window);
  // Created after every other control: the controls are found by their order.
  Main.LinkLine = Control(window, 0, "Static", "", StaticLine, 8, 460, 625, 20);
  WatchBatchedReads();
  CreateTooltips(window);
  SendMessageA(Main.MessageLine, EM_LIMITTEXT, 1023, 0);
  ResetProgress(Main.SendingProgress);
  ResetProgress(Main.ReceivingProgress);
  UpdateFreeSpace();
}
