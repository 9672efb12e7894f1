// The keys the main loop takes before a key message is dispatched: Ctrl+V of copied files over
// the main window, and the accelerators (resource 104) of whichever window is active.
#include "program/main_keys.h"
#include "ground/app_state.h"
#include "ui/main_window.h"
#include "ui/send_list_queue.h"

static bool IsPasteKey(const MSG& message) {
  return message.message == WM_KEYDOWN && message.wParam == 'V' && GetKeyState(VK_CONTROL) < 0 &&
         GetKeyState(VK_MENU) >= 0;
}

static bool OverMainWindow(HWND window) {
  return window != nullptr && (window == App.MainWindow || IsChild(App.MainWindow, window));
}

// Files on the clipboard are queued as a drop would queue them, wherever the focus is in the
// main window; anything else goes on to the focused control, so the MessageLine still pastes
// text. A held key queues the files once. While the rename box, the connect or the save-to
// dialog is shown the main window takes no commands, and no paste either.
static bool PasteFilesKey(const MSG& message) {
  if (!IsPasteKey(message) || !OverMainWindow(message.hwnd) || VisibleDialogOfMainWindow() != nullptr)
    return false;
  constexpr LPARAM KeyWasDown = LPARAM(1) << 30;
  if (message.lParam & KeyWasDown) return IsClipboardFormatAvailable(CF_HDROP) != 0;
  return QueueClipboardFiles(App.MainWindow);
}

// Accelerators are made of key messages only; asking for every socket notification cost
// tens of microseconds each (GetActiveWindow and the table look-up) for a certain "no".
bool TakeKeyMessage(MSG& message) {
  if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST) return false;
  if (PasteFilesKey(message)) return true;
  return TranslateAcceleratorA(GetActiveWindow(), App.Accelerators, &message) != 0;
}
