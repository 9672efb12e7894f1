// The driver's window commands: texts, clicks, check boxes, WM_COMMAND, list boxes, menus,
// focus, keys, rectangles, child controls in creation order, and a round-trip timer.
// Every message that waits for the driven program goes through SendMessageTimeoutA.
#include "vokdrive.h"
#include <cstdio>

bool SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  DWORD_PTR value = 0;
  if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                           SendTimeoutMs, &value))
    return false;
  if (result) *result = static_cast<LRESULT>(value);
  return true;
}

bool WindowTextOf(HWND window, std::string* text) {
  LRESULT length = 0;
  if (!SendWithTimeout(window, WM_GETTEXTLENGTH, 0, 0, &length)) return false;
  // The length of the ANSI form is not known exactly across the Unicode marshalling.
  std::vector<char> buffer(static_cast<size_t>(length) * 2 + 2, 0);
  LRESULT got = 0;
  if (!SendWithTimeout(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), &got))
    return false;
  text->assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
  return true;
}

static bool WindowArgument(const Request& request, HWND* window) {
  return request.args.size() >= 2 && ParseHwnd(request.args[1], window) && IsWindow(*window);
}

static bool NumberArgument(const Request& request, size_t index, unsigned long long* value) {
  return request.args.size() > index && ParseNumber(request.args[index], value);
}

static Answer SentOrTimeout(bool sent, LRESULT result) {
  if (!sent) return Fail("timeout");
  return Ok(std::to_string(static_cast<long long>(result)));
}

static Answer TextCommand(const Request& request) {
  HWND window;
  if (!WindowArgument(request, &window)) return Fail("no window");
  std::string text;
  if (!WindowTextOf(window, &text)) return Fail("timeout");
  return Ok(HexText(text));
}

static Answer SetTextCommand(const Request& request) {
  HWND window;
  std::string text;
  if (!WindowArgument(request, &window)) return Fail("no window");
  if (request.args.size() >= 3 && !ParseHexText(request.args[2], &text)) return Fail("usage");
  LRESULT result = 0;
  bool sent = SendWithTimeout(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), &result);
  return SentOrTimeout(sent, result);
}

static Answer ClickCommand(const Request& request) {
  HWND window;
  if (!WindowArgument(request, &window)) return Fail("no window");
  LRESULT result = 0;
  return SentOrTimeout(SendWithTimeout(window, BM_CLICK, 0, 0, &result), result);
}

// postclick: for a button whose handler opens something modal and would outlast the timeout.
static Answer PostClickCommand(const Request& request) {
  HWND window;
  if (!WindowArgument(request, &window)) return Fail("no window");
  return PostMessageA(window, BM_CLICK, 0, 0) ? Ok() : Fail("post failed");
}

// press: the click notification a button sends its parent, without the mouse emulation of
// BM_CLICK (works for hidden and disabled buttons too).
static Answer PressCommand(const Request& request) {
  HWND window;
  if (!WindowArgument(request, &window)) return Fail("no window");
  HWND parent = GetParent(window);
  if (!parent) return Fail("no parent");
  WPARAM wParam = MAKEWPARAM(GetDlgCtrlID(window), BN_CLICKED);
  LRESULT result = 0;
  return SentOrTimeout(SendWithTimeout(parent, WM_COMMAND, wParam, reinterpret_cast<LPARAM>(window), &result), result);
}

static Answer CheckCommand(const Request& request) {
  HWND window;
  if (!WindowArgument(request, &window)) return Fail("no window");
  LRESULT result = 0;
  return SentOrTimeout(SendWithTimeout(window, BM_GETCHECK, 0, 0, &result), result);
}

static Answer SetCheckCommand(const Request& request) {
  HWND window;
  unsigned long long state = 0;
  if (!WindowArgument(request, &window) || !NumberArgument(request, 2, &state)) return Fail("usage");
  LRESULT result = 0;
  return SentOrTimeout(SendWithTimeout(window, BM_SETCHECK, static_cast<WPARAM>(state), 0, &result), result);
}

// command <hwnd> <id> [hiword] [lparam]
static Answer CommandCommand(const Request& request) {
  HWND window;
  unsigned long long id = 0, high = 0, lParam = 0;
  if (!WindowArgument(request, &window) || !NumberArgument(request, 2, &id)) return Fail("usage");
  if (request.args.size() >= 4 && !NumberArgument(request, 3, &high)) return Fail("usage");
  if (request.args.size() >= 5 && !NumberArgument(request, 4, &lParam)) return Fail("usage");
  WPARAM wParam = MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(high));
  LRESULT result = 0;
  return SentOrTimeout(SendWithTimeout(window, WM_COMMAND, wParam, static_cast<LPARAM>(lParam), &result), result);
}

// postcommand: as command, posted; for commands that end the program or open a message box.
static Answer PostCommandCommand(const Request& request) {
  HWND window;
  unsigned long long id = 0, high = 0;
  if (!WindowArgument(request, &window) || !NumberArgument(request, 2, &id)) return Fail("usage");
  if (request.args.size() >= 4 && !NumberArgument(request, 3, &high)) return Fail("usage");
  WPARAM wParam = MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(high));
  return PostMessageA(window, WM_COMMAND, wParam, 0) ? Ok() : Fail("post failed");
}

// send / post <hwnd> <message> <wparam> <lparam>: any message without pointers.
static Answer SendCommand(const Request& request) {
  HWND window;
  unsigned long long message = 0, wParam = 0, lParam = 0;
  if (!WindowArgument(request, &window) || !NumberArgument(request, 2, &message) ||
      !NumberArgument(request, 3, &wParam) || !NumberArgument(request, 4, &lParam))
    return Fail("usage");
  LRESULT result = 0;
  bool sent = SendWithTimeout(window, static_cast<UINT>(message), static_cast<WPARAM>(wParam),
                              static_cast<LPARAM>(lParam), &result);
  return SentOrTimeout(sent, result);
}

static Answer PostCommand(const Request& request) {
  HWND window;
  unsigned long long message = 0, wParam = 0, lParam = 0;
  if (!WindowArgument(request, &window) || !NumberArgument(request, 2, &message) ||
      !NumberArgument(request, 3, &wParam) || !NumberArgument(request, 4, &lParam))
    return Fail("usage");
  bool posted = PostMessageA(window, static_cast<UINT>(message), static_cast<WPARAM>(wParam),
                             static_cast<LPARAM>(lParam));
  return posted ? Ok() : Fail("post failed");
}

// List box strings do not get the ANSI/Unicode conversion across processes under Wine, so
// they travel in their Unicode form and are converted with the system code page here, as
// the list box's own A calls in VOK do.
// The "...8" commands take and give UTF-8 instead, for names no code page writes.
static std::wstring WideOf(const std::string& text, UINT codePage = CP_ACP) {
  int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

static std::string AnsiOf(const std::wstring& wide, UINT codePage = CP_ACP) {
  int length = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &text[0], length, nullptr, nullptr);
  return text;
}

static bool SendWideWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  DWORD_PTR value = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                           SendTimeoutMs, &value))
    return false;
  if (result) *result = static_cast<LRESULT>(value);
  return true;
}

static Answer AddStringIn(const Request& request, UINT codePage) {
  HWND window;
  std::string text;
  if (!WindowArgument(request, &window) || request.args.size() < 3 || !ParseHexText(request.args[2], &text))
    return Fail("usage");
  std::wstring wide = WideOf(text, codePage);
  LRESULT result = 0;
  bool sent = SendWideWithTimeout(window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()), &result);
  return SentOrTimeout(sent, result);
}

static Answer AddStringCommand(const Request& request) { return AddStringIn(request, CP_ACP); }
static Answer AddString8Command(const Request& request) { return AddStringIn(request, CP_UTF8); }

// items <hwnd>: every entry of a list box, in order.
static Answer ItemsIn(const Request& request, UINT codePage) {
  HWND window;
  if (!WindowArgument(request, &window)) return Fail("no window");
  LRESULT count = 0;
  if (!SendWithTimeout(window, LB_GETCOUNT, 0, 0, &count) || count < 0) return Fail("timeout");
  std::string fields;
  for (LRESULT index = 0; index < count; ++index) {
    LRESULT length = 0;
    if (!SendWideWithTimeout(window, LB_GETTEXTLEN, index, 0, &length) || length < 0) return Fail("timeout");
    // The list may change between the two calls (VOK keeps filling and emptying it): an item
    // longer than the length just read must not run past the buffer.
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1 < 65536 ? 65536 : static_cast<size_t>(length) + 1, 0);
    if (!SendWideWithTimeout(window, LB_GETTEXT, index, reinterpret_cast<LPARAM>(buffer.data()), nullptr))
      return Fail("timeout");
    if (!fields.empty()) fields += " ";
    fields += HexText(AnsiOf(std::wstring(buffer.data(), wcsnlen(buffer.data(), buffer.size())), codePage));
  }
  return Ok(fields);
}

static Answer ItemsCommand(const Request& request) { return ItemsIn(request, CP_ACP); }
static Answer Items8Command(const Request& request) { return ItemsIn(request, CP_UTF8); }

// menustate <hwnd> <id>: the MF_ flags of a menu item of the window's menu bar.
static Answer MenuStateCommand(const Request& request) {
  HWND window;
  unsigned long long id = 0;
  if (!WindowArgument(request, &window) || !NumberArgument(request, 2, &id)) return Fail("usage");
  HMENU menu = GetMenu(window);
  if (!menu) return Fail("no menu");
  UINT state = GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND);
  if (state == static_cast<UINT>(-1)) return Fail("no item");
  return Ok(std::to_string(state));
}

static bool GuiThreadOf(HWND window, GUITHREADINFO* info) {
  DWORD thread = GetWindowThreadProcessId(window, nullptr);
  info->cbSize = sizeof *info;
  return thread && GetGUIThreadInfo(thread, info);
}

// The window that has the keyboard focus and the active window in the thread of <hwnd>.
static Answer GetFocusCommand(const Request& request) {
  HWND window;
  if (!WindowArgument(request, &window)) return Fail("no window");
  GUITHREADINFO info = {};
  if (!GuiThreadOf(window, &info)) return Fail("GetGUIThreadInfo");
  return Ok(HwndText(info.hwndFocus) + " " + HwndText(info.hwndActive));
}

// Gives <window> the keyboard focus from the driver's thread by sharing the target thread's
// input state for the moment; its top-level window becomes the active and foreground one.
static bool FocusWindow(HWND window) {
  DWORD target = GetWindowThreadProcessId(window, nullptr);
  DWORD self = GetCurrentThreadId();
  bool attached = AttachThreadInput(self, target, TRUE);
  HWND top = GetAncestor(window, GA_ROOT);
  SetForegroundWindow(top);
  SetActiveWindow(top);
  SetFocus(window);
  if (attached) AttachThreadInput(self, target, FALSE);
  GUITHREADINFO info = {};
  return GuiThreadOf(window, &info) && info.hwndFocus == window;
}

static Answer FocusCommand(const Request& request) {
  HWND window;
  if (!WindowArgument(request, &window)) return Fail("no window");
  return FocusWindow(window) ? Ok() : Fail("focus not taken");
}

static void AddKey(std::vector<INPUT>* inputs, WORD key, bool up) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  inputs->push_back(input);
}

// key <hwnd> <vk> [ctrl|shift|ctrl+shift]: a keystroke for the thread of <hwnd>. Without
// modifiers it is posted to <hwnd> (the accelerators find it there); with modifiers the
// window is focused and the keys go through SendInput so that the key state shows them.
static Answer KeyCommand(const Request& request) {
  HWND window;
  unsigned long long key = 0;
  if (!WindowArgument(request, &window) || !NumberArgument(request, 2, &key)) return Fail("usage");
  std::string modifiers = request.args.size() >= 4 ? request.args[3] : "";
  bool ctrl = modifiers.find("ctrl") != std::string::npos;
  bool shift = modifiers.find("shift") != std::string::npos;
  bool input = modifiers.find("input") != std::string::npos;
  WORD vk = static_cast<WORD>(key);
  if (!ctrl && !shift && !input) {
    LPARAM down = 1 | (static_cast<LPARAM>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC)) << 16);
    LPARAM up = down | (static_cast<LPARAM>(3) << 30);
    bool posted = PostMessageA(window, WM_KEYDOWN, vk, down) && PostMessageA(window, WM_KEYUP, vk, up);
    return posted ? Ok() : Fail("post failed");
  }
  FocusWindow(window);
  std::vector<INPUT> inputs;
  if (ctrl) AddKey(&inputs, VK_CONTROL, false);
  if (shift) AddKey(&inputs, VK_SHIFT, false);
  AddKey(&inputs, vk, false);
  AddKey(&inputs, vk, true);
  if (shift) AddKey(&inputs, VK_SHIFT, true);
  if (ctrl) AddKey(&inputs, VK_CONTROL, true);
  UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  return sent == inputs.size() ? Ok() : Fail("SendInput");
}

static std::string RectText(const RECT& rect) {
  char text[96];
  snprintf(text, sizeof text, "%ld %ld %ld %ld", rect.left, rect.top, rect.right, rect.bottom);
  return text;
}

// rect <hwnd>: the window rectangle in screen coordinates; client <hwnd>: the client area's
// rectangle in screen coordinates.
static Answer RectCommand(const Request& request) {
  HWND window;
  if (!WindowArgument(request, &window)) return Fail("no window");
  RECT rect;
  if (!GetWindowRect(window, &rect)) return Fail("GetWindowRect");
  return Ok(RectText(rect));
}

// move <hwnd> <x> <y>: places a top-level window without resizing or activating it.
static Answer MoveCommand(const Request& request) {
  HWND window;
  unsigned long long x, y;
  if (!WindowArgument(request, &window) || !NumberArgument(request, 2, &x) || !NumberArgument(request, 3, &y))
    return Fail("usage");
  if (!SetWindowPos(window, nullptr, static_cast<int>(x), static_cast<int>(y), 0, 0,
                    SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
    return Fail("SetWindowPos");
  return Ok("");
}

static Answer ClientCommand(const Request& request) {
  HWND window;
  if (!WindowArgument(request, &window)) return Fail("no window");
  RECT rect;
  if (!GetClientRect(window, &rect)) return Fail("GetClientRect");
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  return Ok(RectText(rect));
}

static Answer CloseCommand(const Request& request) {
  HWND window;
  if (!WindowArgument(request, &window)) return Fail("no window");
  return PostMessageA(window, WM_CLOSE, 0, 0) ? Ok() : Fail("post failed");
}

// state <hwnd>: exists, visible, enabled (a closed window answers "0 0 0").
static Answer StateCommand(const Request& request) {
  HWND window = nullptr;
  if (request.args.size() < 2 || !ParseHwnd(request.args[1], &window)) return Fail("usage");
  if (!IsWindow(window)) return Ok("0 0 0");
  return Ok(std::string("1 ") + (IsWindowVisible(window) ? "1" : "0") + " " + (IsWindowEnabled(window) ? "1" : "0"));
}

// controls <hwnd>: the child windows in z-order, which is their creation order as long as
// nothing reorders them: hwnd,class,visible,enabled,style,exstyle,x,y,width,height,text
// with the position relative to the parent's client area.
static Answer ControlsCommand(const Request& request) {
  HWND parent;
  if (!WindowArgument(request, &parent)) return Fail("no window");
  std::string fields;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    char name[256] = {};
    GetClassNameA(child, name, sizeof name);
    RECT rect;
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    std::string text;
    WindowTextOf(child, &text);
    char numbers[160];
    snprintf(numbers, sizeof numbers, "%d,%d,%lx,%lx,%ld,%ld,%ld,%ld", IsWindowVisible(child) ? 1 : 0,
             IsWindowEnabled(child) ? 1 : 0, static_cast<unsigned long>(GetWindowLongA(child, GWL_STYLE)),
             static_cast<unsigned long>(GetWindowLongA(child, GWL_EXSTYLE)), rect.left, rect.top,
             rect.right - rect.left, rect.bottom - rect.top);
    if (!fields.empty()) fields += " ";
    fields += HwndText(child) + "," + HexText(name) + "," + numbers + "," + HexText(text);
  }
  return Ok(fields);
}

// ping <hwnd>: the round trip of one WM_GETTEXT, in microseconds.
static Answer PingCommand(const Request& request) {
  HWND window;
  if (!WindowArgument(request, &window)) return Fail("no window");
  char buffer[64];
  LARGE_INTEGER frequency, before, after;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&before);
  bool sent = SendWithTimeout(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer), nullptr);
  QueryPerformanceCounter(&after);
  if (!sent) return Fail("timeout");
  long long micro = (after.QuadPart - before.QuadPart) * 1000000 / frequency.QuadPart;
  return Ok(std::to_string(micro));
}

struct NamedCommand {
  const char* word;
  CommandHandler handler;
};

static const NamedCommand WindowCommands[] = {
    {"text", TextCommand},           {"settext", SetTextCommand},   {"click", ClickCommand},
    {"postclick", PostClickCommand}, {"press", PressCommand},       {"check", CheckCommand},
    {"setcheck", SetCheckCommand},   {"command", CommandCommand},   {"postcommand", PostCommandCommand},
    {"send", SendCommand},           {"post", PostCommand},         {"addstring", AddStringCommand},
    {"items", ItemsCommand},         {"items8", Items8Command},     {"addstring8", AddString8Command},         {"menustate", MenuStateCommand}, {"getfocus", GetFocusCommand},
    {"focus", FocusCommand},         {"key", KeyCommand},           {"rect", RectCommand},    {"move", MoveCommand},
    {"client", ClientCommand},       {"close", CloseCommand},       {"state", StateCommand},
    {"controls", ControlsCommand},   {"ping", PingCommand},
};

CommandHandler FindWindowCommand(const std::string& word) {
  for (const NamedCommand& command : WindowCommands)
    if (word == command.word) return command.handler;
  return nullptr;
}
