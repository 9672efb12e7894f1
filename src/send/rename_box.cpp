// The rename box ("VOK_InputBox"): one field for the new name, OK and Cancel. It answers by
// hiding itself; Cancel and Esc empty the field first, which brings the prompt back.
#include "send/prompt_window.h"
#include "ground/app_state.h"
#include "ui/window_helpers.h"

// Runs a small window that edits a name and gives its result only through its own visibility and
// the field's text. RenameBoxProc creates the controls at WM_CREATE and keeps their handles in
// Rename, which the click and key handlers compare against. Button clicks and accelerator keys
// both arrive as WM_COMMAND and end in RenameAccept or RenameCancel, or move the focus.
RenameBoxControls Rename;

constexpr WORD CommandEnter = 40007;
constexpr WORD CommandEscape = 40008;
constexpr WORD CommandTab = 40009;
constexpr WORD CommandShiftTab = 40010;

static void RenameOnCreate(HWND window) {
  // Wide: a new name may hold any character, as the names sent do.
  Rename.Edit = CreateWideControl(WS_EX_CLIENTEDGE, L"MyEditW", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 8,
                                  521, 26, window);
  SendMessageA(Rename.Edit, EM_LIMITTEXT, 1023, 0);
  Rename.OkButton = CreateTopWindow(0, "Button", "OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 328,
                                    40, 89, 25, window);
  Rename.CancelButton = CreateTopWindow(0, "Button", "Cancel",
                                        WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 424, 40, 89, 25,
                                        window);
}

static void RenameAccept(HWND window) { ShowWindow(window, SW_HIDE); }

static void RenameCancel(HWND window) {
  SetWindowTextW(Rename.Edit, L"");
  ShowWindow(window, SW_HIDE);
}

static void RenameOnClick(HWND window, HWND control) {
  // A menu command also has high word 0 but a null lParam, so it ends here.
  if (control == nullptr) return;
  if (control == Rename.OkButton)
    RenameAccept(window);
  else if (control == Rename.CancelButton)
    RenameCancel(window);
}

// Focus cycles field, OK, Cancel with Tab, the other way with Shift+Tab.
static void RenameOnKey(HWND window, WORD command) {
  HWND focus = GetFocus();
  switch (command) {
    case CommandEnter:
      // Enter cancels only while Cancel has the focus; from the field or anywhere else it accepts.
      if (focus == Rename.CancelButton)
        RenameCancel(window);
      else
        RenameAccept(window);
      break;
    case CommandEscape:
      RenameCancel(window);
      break;
    case CommandTab:
      // Focus on neither button counts as the field, so Tab then goes to OK.
      SetFocus(focus == Rename.OkButton       ? Rename.CancelButton
               : focus == Rename.CancelButton ? Rename.Edit
                                              : Rename.OkButton);
      break;
    case CommandShiftTab:
      SetFocus(focus == Rename.CancelButton ? Rename.OkButton
               : focus == Rename.OkButton   ? Rename.Edit
                                            : Rename.CancelButton);
      break;
    default:
      break;
  }
}

static void RenameOnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  // High word 0 is a button click with the control in lParam, 1 an accelerator with its command in
  // the low word. Other notifications, such as the field's EN_CHANGE, are dropped.
  if (HIWORD(wParam) == 0)
    RenameOnClick(window, reinterpret_cast<HWND>(lParam));
  else if (HIWORD(wParam) == 1)
    RenameOnKey(window, LOWORD(wParam));
}

LRESULT CALLBACK RenameBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      RenameOnCreate(window);
      return 0;
    case WM_CLOSE:
      // Closing the box destroys the main window, whereas Cancel only hides the box.
      DestroyWindow(App.MainWindow);
      return 0;
    case WM_COMMAND:
      RenameOnCommand(window, wParam, lParam);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}
