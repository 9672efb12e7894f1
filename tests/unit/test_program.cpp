// The program started in-process for the window tests (see test_program.h).
#include "test_program.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ui/log_window.h"
#include "ui/main_window.h"
#include "program/startup.h"
#include <gtest/gtest.h>
#include <cstring>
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

void ResetLogForTests() {
  StartProgramForTests();
  KillTimer(App.MainWindow, 1);
  memset(&Log, 0, sizeof Log);
  SetWindowTextA(Main.LatestLogPane, "");
  SetWindowTextA(LogWin.LogPane, "");
  ShowWindow(App.LogWindow, SW_HIDE);
  ShowWindow(LogWin.RefreshButton, SW_HIDE);
}
