// The overall bars and lines, and the taskbar button's progress (ITaskbarList3, where the
// system has it: without it the bars and lines are all there is).
#include "ui/overall_display.h"
#include <commctrl.h>
#include <shobjidl.h>
#include <cstring>
#include <initializer_list>
#include "ground/app_state.h"
#include "ui/controls.h"
#include "ui/window_helpers.h"

// Shows a text and a percentage for each direction in its own pair of controls, and repeats the
// sending percentage on the taskbar button. Both directions go through Show, which writes a
// control only when its content differs from what is wanted. OverallDisplayCreate has to run
// first, because it puts the handles used here into Main.
constexpr DWORD LineStyle = WS_CHILD | WS_VISIBLE | SS_NOPREFIX | SS_LEFTNOWORDWRAP;
constexpr DWORD BarStyle = WS_CHILD | WS_VISIBLE | PBS_SMOOTH;

void OverallDisplayCreate(HWND w) {
  Main.OverallSendingProgress = CreateTopWindow(0, PROGRESS_CLASSA, nullptr, BarStyle, 8, 412, 100, 20, w);
  Main.OverallSendingLine = CreateTopWindow(0, "Static", "", LineStyle, 114, 412, 519, 20, w);
  Main.OverallReceivingProgress = CreateTopWindow(0, PROGRESS_CLASSA, nullptr, BarStyle, 8, 436, 100, 20, w);
  Main.OverallReceivingLine = CreateTopWindow(0, "Static", "", LineStyle, 114, 436, 519, 20, w);
  for (HWND bar : {Main.OverallSendingProgress, Main.OverallReceivingProgress}) {
    SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendMessageA(bar, PBM_SETPOS, 0, 0);
  }
}

static ITaskbarList3* Taskbar;
static bool TaskbarAsked;

// Asks COM once, on first need. A failure is remembered as a null Taskbar, so later calls return
// at once without trying again.
static ITaskbarList3* TaskbarButton() {
  if (TaskbarAsked) return Taskbar;
  TaskbarAsked = true;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  void* list = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &list))) {
    Taskbar = static_cast<ITaskbarList3*>(list);
    if (FAILED(Taskbar->HrInit())) {
      Taskbar->Release();
      Taskbar = nullptr;
    }
  }
  return Taskbar;
}

static void ShowOnTaskbar(bool shown, int percent) {
  static int lastShown = -1;   // -1: no progress shown
  int wanted = shown ? percent : -1;
  // A null text before any progress gives -1 and returns here without touching COM; 41 after 41
  // returns too, while 0 still counts as shown progress.
  if (wanted == lastShown) return;
  ITaskbarList3* list = TaskbarButton();
  if (!list) return;
  lastShown = wanted;
  if (!shown) {
    list->SetProgressState(App.MainWindow, TBPF_NOPROGRESS);
    return;
  }
  list->SetProgressState(App.MainWindow, TBPF_NORMAL);
  list->SetProgressValue(App.MainWindow, ULONGLONG(percent), 100);
}

static void Show(HWND line, HWND bar, const char* text, int percent) {
  char current[512];
  GetWindowTextA(line, current, sizeof current);
  const char* wanted = text ? text : "";
  if (strcmp(current, wanted) != 0) SetWindowTextA(line, wanted);
  // A null text forces 0, whatever percent holds.
  int position = text ? percent : 0;
  if (int(SendMessageA(bar, PBM_GETPOS, 0, 0)) != position) SendMessageA(bar, PBM_SETPOS, position, 0);
}

static bool SendingSummaryShown;

void ShowOverallSending(const char* text, int percent) {
  SendingSummaryShown = false;
  Show(Main.OverallSendingLine, Main.OverallSendingProgress, text, percent);
  ShowOnTaskbar(text != nullptr, percent);
}

void ShowOverallSendingSummary(const char* text, int percent) {
  Show(Main.OverallSendingLine, Main.OverallSendingProgress, text, percent);
  ShowOnTaskbar(false, 0);
  SendingSummaryShown = true;
}

bool OverallSendingShowsSummary() { return SendingSummaryShown; }

// The taskbar button is left alone, since its one progress value belongs to sending.
void ShowOverallReceiving(const char* text, int percent) {
  Show(Main.OverallReceivingLine, Main.OverallReceivingProgress, text, percent);
}

void FlashIfNotInFront() {
  if (GetForegroundWindow() == App.MainWindow) return;
  // A timeout of 0 flashes at the cursor's blink rate.
  FLASHWINFO flash = {sizeof flash, App.MainWindow, FLASHW_TRAY, 1, 0};
  FlashWindowEx(&flash);
}
