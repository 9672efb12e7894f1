// The program started in-process for the window tests (see test_program.h).
#include "test_program.h"
#include "app/startup.h"
#include <gtest/gtest.h>
#include <vector>

void StartProgramForTests() {
  static bool started = false;
  if (started) return;
  started = true;
  ASSERT_EQ(StartUp(GetModuleHandleA(nullptr), "-ENGLISH", SW_HIDE), 0);
}

std::string WindowText(HWND window) {
  int length = GetWindowTextLengthA(window);
  std::vector<char> text(length + 1);
  GetWindowTextA(window, text.data(), length + 1);
  return std::string(text.data());
}

void PumpMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}
