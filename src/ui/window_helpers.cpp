// The helpers every window and control is made with: DPI scaling, window creation with a
// client size, class registration, and the start-up failure message.
#include "ui/window_helpers.h"
#include "ground/app_state.h"
#include "ui/display_batch.h"

static int KeptDpi = 0;
static void (*FailureCleanUp)();

void WindowFailureCleanUpSet(void (*cleanUp)()) { FailureCleanUp = cleanUp; }

void ShowFailure(const char* text) {
  DisplayCatchUp();
  MessageBoxA(nullptr, text, "VOK", MB_OK);
}

void FailAndExit(const char* text) {
  ShowFailure(text);
  if (FailureCleanUp) FailureCleanUp();
  ExitProcess(1);
}

int ScaleForDpi(int length) {
  if (KeptDpi == 0) {
    HDC screen = GetDC(GetDesktopWindow());
    TEXTMETRICA metrics = {};
    GetTextMetricsA(screen, &metrics);
    ReleaseDC(GetDesktopWindow(), screen);
    KeptDpi = metrics.tmDigitizedAspectX;
  }
  if (length == static_cast<int>(CW_USEDEFAULT)) return length;
  return length * KeptDpi / 96;
}

// The font, and the size that gives the window the client size asked for.
static HWND FitCreatedWindow(HWND window, int clientWidth, int clientHeight) {
  if (window == nullptr) FailAndExit("Unable to create window.");
  SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(App.WindowFont), TRUE);
  RECT outer, client;
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  // The frame, caption and menu bar come on top of the client size asked for.
  int width = ScaleForDpi(clientWidth) + (outer.right - outer.left) - client.right;
  int height = ScaleForDpi(clientHeight) + (outer.bottom - outer.top) - client.bottom;
  SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  return window;
}

HWND CreateTopWindow(DWORD extendedStyle, const char* className, const char* title, DWORD style,
                     int x, int y, int clientWidth, int clientHeight, HWND parent) {
  // Positions grow with sizes, so that the whole layout scales with the DPI.
  HWND window = CreateWindowExA(extendedStyle, className, title, style, ScaleForDpi(x), ScaleForDpi(y),
                                CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, App.Instance, nullptr);
  return FitCreatedWindow(window, clientWidth, clientHeight);
}

HWND CreateWideControl(DWORD extendedStyle, const wchar_t* className, DWORD style, int x, int y,
                       int clientWidth, int clientHeight, HWND parent) {
  HWND window = CreateWindowExW(extendedStyle, className, L"", style, ScaleForDpi(x), ScaleForDpi(y),
                                CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, App.Instance, nullptr);
  return FitCreatedWindow(window, clientWidth, clientHeight);
}

void RegisterMainClass(WNDPROC procedure, HICON icon, HBRUSH background, int menuResource,
                       const char* className) {
  WNDCLASSA windowClass = {};
  windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = App.Instance;
  windowClass.hIcon = icon;
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hbrBackground = background;
  windowClass.lpszMenuName = menuResource != 0 ? MAKEINTRESOURCEA(menuResource) : nullptr;
  windowClass.lpszClassName = className;
  if (RegisterClassA(&windowClass) == 0) FailAndExit("Unable to register class.");
}
