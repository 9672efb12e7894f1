// The hidden log pane follows the LogBuffer by editing its ends instead of being set whole for
// every line: it must still hold exactly the LogBuffer, also once old lines are dropped from
// a full buffer, with double-byte texts, and after the buffer changed behind the log's back.
#include "test_program.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ui/log_window.h"
#include "ui/main_window.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

class LogPaneMirror : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLogForTests();
  }
};

// 1,500 lines of about 80 bytes overflow the 65,536-byte buffer about twice; the Japanese
// words reach the pane as double-byte characters in a Japanese system (the test's name puts
// it in that pass), one of them with a trail byte equal to a backslash.
TEST_F(LogPaneMirror, PaneEqualsTheBufferThroughOverflowAndJapaneseLines) {
  for (int i = 0; i < 1500; i++) {
    std::string line = "受信完了 Z:\\表folder" + std::to_string(i % 20) + "\\file" + std::to_string(i) +
                       std::string(size_t(i % 37), 'x');
    AppendLog(line.c_str());
    if (i % 250 == 249 || i == 1499) {
      ASSERT_EQ(WindowText(LogWin.LogPane), std::string(Log.LogBuffer)) << "after line " << i;
    }
  }
  EXPECT_GT(strlen(Log.LogBuffer), size_t(LogBufferSize - 200));
}

TEST_F(LogPaneMirror, BufferChangedBehindTheLogIsSetWholeAgain) {
  AppendLog("first");
  AppendLog("second");
  // Erased without the log window, as a test or a later feature might.
  Log.LogBuffer[0] = 0;
  AppendLog("third");
  EXPECT_EQ(WindowText(LogWin.LogPane), "third\r\n");
  // Lines logged while the window is shown do not reach the pane; the next hidden line
  // brings all of them.
  ShowWindow(App.LogWindow, SW_SHOWNA);
  AppendLog("while open");
  ShowWindow(App.LogWindow, SW_HIDE);
  AppendLog("after");
  EXPECT_EQ(WindowText(LogWin.LogPane), "third\r\nwhile open\r\nafter\r\n");
}
