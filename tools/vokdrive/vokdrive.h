// The test driver's shared pieces: argument access, answer writing and the hex text codec.
// The driver reads one command per line on stdin and answers one line on stdout:
// "ok [fields...]" or "err <reason>". Texts travel as "x" followed by the hex digits of their
// ANSI bytes ("x" alone is the empty text), so any byte, Shift-JIS included, survives.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

struct Request {
  std::vector<std::string> args;  // args[0] is the command word
};

struct Answer {
  bool ok = true;
  std::string text;  // fields after "ok", or the reason after "err"
};

std::string HexText(const std::string& bytes);
bool ParseHexText(const std::string& field, std::string* bytes);
std::string HwndText(HWND window);
bool ParseHwnd(const std::string& field, HWND* window);
bool ParseNumber(const std::string& field, unsigned long long* value);

Answer Ok(const std::string& fields = "");
Answer Fail(const std::string& reason);

// How long a message sent to the driven program may take before the command fails.
extern UINT SendTimeoutMs;
// SendMessageTimeoutA with the driver's timeout; false when the target hung or is gone.
bool SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// WM_GETTEXT of any length across processes.
bool WindowTextOf(HWND window, std::string* text);

// Each command handler takes the request and returns the answer; they live in
// process_commands.cpp and window_commands.cpp.
typedef Answer (*CommandHandler)(const Request& request);
CommandHandler FindProcessCommand(const std::string& word);
CommandHandler FindWindowCommand(const std::string& word);
