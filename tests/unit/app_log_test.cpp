// The log (latest-log pane and LogBuffer), the counters and the free-space line, and the
// Shift-JIS bytes of the Japanese texts.
#include "test_program.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ui/log_window.h"
#include "ui/main_window.h"
#include "ui/counters.h"
#include "ground/free_space.h"
#include "ui/display_batch.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

// Drives the log, the counters and the free-space line through the program's own globals and
// windows, then reads the outcome back from the record, the returned text and the window text. A
// logged line is checked in up to three places: the latest-log pane, which keeps six lines,
// Log.LogBuffer, which keeps the history, and the log window's pane, which follows the buffer only
// while that window is hidden. App and Log are shared by the tests, so the set-up resets the log,
// and the language is put back to English because most expected texts are English.
class AppLog : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLogForTests();
    App.Language = LanguageEnglish;
  }
  void TearDown() override { App.Language = LanguageEnglish; }
};

TEST_F(AppLog, SevenLinesLeaveTheLatestSixInThePaneAndAllInTheBuffer) {
  std::string all;
  for (int i = 1; i <= 7; i++) {
    std::string line = "line " + std::to_string(i);
    AppendLog(line.c_str());
    all += line + "\r\n";
  }
  EXPECT_EQ(WindowText(Main.LatestLogPane), "line 2\r\nline 3\r\nline 4\r\nline 5\r\nline 6\r\nline 7\r\n");
  EXPECT_EQ(std::string(Log.LogBuffer), all);
  EXPECT_EQ(Log.LatestLogLines, 6);
  // Hidden log window: its pane follows the buffer.
  EXPECT_EQ(WindowText(LogWin.LogPane), all);
}

// A text with line ends of its own adds several lines at once; the pane still holds the
// last six, and the LogBuffer the whole text.
TEST_F(AppLog, TextWithLineEndsLeavesTheLatestSixLinesInThePane) {
  std::string many;
  // The line end goes before each item but the first, so the text holds forty lines and 39 line
  // ends; AppendLog supplies the fortieth.
  for (int i = 0; i < 40; i++) many += (i ? "\r\n" : "") + std::string("m") + std::to_string(i);
  struct Case {
    const char* what;
    std::vector<std::string> texts;
    const char* pane;
  };
  const Case cases[] = {
      {"two lines in one text", {"a", "b\r\nc"}, "a\r\nb\r\nc\r\n"},
      {"six lines in one text after five", {"1", "2", "3", "4", "5", "a\r\nb\r\nc\r\nd\r\ne\r\nf"},
       "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n"},
      {"an empty line between", {"x\r\n\r\ny", "z"}, "x\r\n\r\ny\r\nz\r\n"},
      {"forty lines in one text", {"1", many}, "m34\r\nm35\r\nm36\r\nm37\r\nm38\r\nm39\r\n"},
      {"twenty texts of forty lines", std::vector<std::string>(20, many),
       "m34\r\nm35\r\nm36\r\nm37\r\nm38\r\nm39\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, lines of the previous case would still count towards the six in the pane.
    ResetLogForTests();
    std::string all;
    for (const std::string& text : c.texts) {
      AppendLog(text.c_str());
      all += text + "\r\n";
    }
    EXPECT_EQ(WindowText(Main.LatestLogPane), c.pane);
    int lines = 0;
    // Stepping two bytes on passes the CR LF just found. An empty line counts too:
    // "x\r\n\r\ny\r\nz\r\n" gives 4.
    for (const char* at = c.pane; (at = strstr(at, "\r\n")) != nullptr; at += 2) lines++;
    EXPECT_EQ(Log.LatestLogLines, lines);
    // The buffer equals everything logged only while nothing had to be dropped. The largest case
    // is 20 texts of 188 + 2 bytes, 3,800 in all.
    if (all.size() < LogBufferSize) {
      EXPECT_EQ(std::string(Log.LogBuffer), all);
    }
  }
  // The pane goes on taking one line per call afterwards.
  AppendLog("next");
  // The last case left m34 to m39 in the pane, so one more line pushes out m34 alone.
  EXPECT_EQ(WindowText(Main.LatestLogPane), "m35\r\nm36\r\nm37\r\nm38\r\nm39\r\nnext\r\n");
}

TEST_F(AppLog, SeparatorIsNeverLoggedTwiceInARow) {
  struct Case {
    std::vector<const char*> lines;
    int separators;
  };
  const Case cases[] = {
      {{DashedSeparator, DashedSeparator}, 1},
      {{DashedSeparator, "x", DashedSeparator}, 2},
      {{"x", DashedSeparator, DashedSeparator, DashedSeparator, "y"}, 1},
  };
  for (const Case& c : cases) {
    // The record and the pane's text are separate, so both are emptied; a separator left from the
    // case before must not suppress the first one of this case.
    memset(&Log, 0, sizeof Log);
    SetWindowTextA(Main.LatestLogPane, "");
    for (const char* line : c.lines) AppendLog(line);
    std::string buffer = Log.LogBuffer;
    int count = 0;
    // Resuming one character further cannot count a separator twice: only 76 of its 77 dashes are
    // left before the CR LF.
    for (size_t at = buffer.find(DashedSeparator); at != std::string::npos;
         at = buffer.find(DashedSeparator, at + 1))
      count++;
    EXPECT_EQ(count, c.separators) << buffer;
  }
  // The length matters outside this test as well: 77 dashes and CR LF make the 79 bytes that the
  // idle test cuts from the end of the log.
  EXPECT_EQ(strlen(DashedSeparator), 77u);
  EXPECT_EQ(std::string(DashedSeparator).find_first_not_of('-'), std::string::npos);
}

TEST_F(AppLog, FullBufferDropsWholeOldestLines) {
  // 640 lines of 100 bytes each (98 characters and CR LF) = 64,000 bytes.
  std::string filled;
  for (int i = 0; i < 640; i++) {
    // Four digits of line number and a zero padded to 94 digits make 98 characters; the 99th byte
    // is the NUL.
    char line[99];
    snprintf(line, sizeof line, "%04d%094d", i, 0);
    filled += std::string(line) + "\r\n";
  }
  // The extra byte is the terminating NUL, which ends the 64,000 bytes as a string.
  memcpy(Log.LogBuffer, filled.c_str(), filled.size() + 1);
  std::string added(3000, 'n');
  AppendLog(added.c_str());
  // 64,000 + 3,000 + 3 >= 65,536 until 15 lines are gone: 62,500 + 3,003 < 65,536.
  std::string expected = filled.substr(15 * 100) + added + "\r\n";
  EXPECT_EQ(std::string(Log.LogBuffer), expected);
  // Fifteen is the fewest lines that will do: with 14 gone, 62,600 + 3,003 = 65,603 bytes would
  // still be too many.
  EXPECT_LT(strlen(Log.LogBuffer) + 1, size_t(LogBufferSize));
}

TEST_F(AppLog, RefreshButtonAppearsOnlyForLinesLoggedWhileTheWindowIsVisible) {
  AppendLog("before");
  EXPECT_FALSE(IsWindowVisible(LogWin.RefreshButton));
  ShowWindow(App.LogWindow, SW_SHOWNA);
  AppendLog("while open");
  EXPECT_TRUE(IsWindowVisible(LogWin.RefreshButton));
  // While the window is visible the new line goes to the buffer only; the pane keeps its old text
  // until the button is clicked.
  EXPECT_EQ(WindowText(LogWin.LogPane), "before\r\n");
  // Imitates the notification of a real click. The identifier is passed as 0, so the handle in the
  // last argument is what names the button.
  SendMessageA(App.LogWindow, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(LogWin.RefreshButton));
  EXPECT_EQ(WindowText(LogWin.LogPane), "before\r\nwhile open\r\n");
  EXPECT_FALSE(IsWindowVisible(LogWin.RefreshButton));
  // The window is shared with the other tests, and its pane follows the buffer only while it is
  // hidden.
  ShowWindow(App.LogWindow, SW_HIDE);
}

TEST_F(AppLog, CountersSaturateAndKeepPlayingAndShowing) {
  // One below the limit: the first call reaches 99,999 and the second must leave it there.
  Log.ErrorCount = 99998;
  CountError();
  CountError();
  EXPECT_EQ(Log.ErrorCount, 99999);
  EXPECT_EQ(WindowText(Main.CounterPane), "99999 Errors  0 Warning ");
  Log.WarningCount = 99999;
  CountWarning();
  EXPECT_EQ(Log.WarningCount, 99999);
  EXPECT_EQ(WindowText(Main.CounterPane), "99999 Errors  99999 Warnings");
}

// The singular has a blank where the "s" would stand, so the text keeps its width when a count
// goes from 1 to 2.
TEST_F(AppLog, EnglishCounterTextSaysSOnlyAboveOne) {
  struct Case {
    int errors, warnings;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, "0 Error   0 Warning "},
      {1, 2, "1 Error   2 Warnings"},
      {2, 1, "2 Errors  1 Warning "},
  };
  for (const Case& c : cases) EXPECT_STREQ(CounterText(c.errors, c.warnings), c.text);
}

TEST_F(AppLog, JapaneseTextsAreShiftJisBytes) {
  App.Language = LanguageJapanese;
  // "エラー 1回    警告 2回"
  EXPECT_STREQ(CounterText(1, 2),
               "\x83\x47\x83\x89\x81\x5B\x20\x31\x89\xF1\x20\x20\x20\x20\x8C\x78\x8D\x90\x20\x32\x89\xF1");
  // "空き領域： 不明"
  EXPECT_STREQ(FreeSpaceText(false, 0), "\x8B\xF3\x82\xAB\x97\xCC\x88\xE6\x81\x46\x20\x95\x73\x96\xBE");
  // "保存先：" as the label of the main window's folder
  EXPECT_STREQ(Text("Save to:", "保存先："), "\x95\xDB\x91\xB6\x90\xE6\x81\x46");
}

TEST_F(AppLog, FreeSpaceTextTruncatesMegabytes) {
  EXPECT_STREQ(FreeSpaceText(true, 1048575), "Free Space:  1048575 Byte (0 MB)");
  EXPECT_STREQ(FreeSpaceText(true, 1048576), "Free Space:  1048576 Byte (1 MB)");
  // A size beyond 32 bits: 5 * 2^40 bytes divided by 2^20 is 5,242,880 MB. The ull suffix makes
  // the shift a 64-bit one.
  EXPECT_STREQ(FreeSpaceText(true, 5ull << 40), "Free Space:  5497558138880 Byte (5242880 MB)");
  EXPECT_STREQ(FreeSpaceText(false, 123), "Free Space: Unknown");
}

TEST_F(AppLog, FreeSpaceOfAnUnreadableFolderIsUnknown) {
  char kept[1024];
  memcpy(kept, App.SaveToFolder, sizeof kept);
  strcpy(App.SaveToFolder, "Q:\\no such drive\\");
  // Any value but zero will do; it shows that the failed update really writes 0.
  App.FreeSpace = 42;
  EXPECT_FALSE(UpdateFreeSpace());
  EXPECT_EQ(App.FreeSpace, 0u);
  EXPECT_EQ(WindowText(Main.FreeSpacePane), "Free Space: Unknown");
  memcpy(App.SaveToFolder, kept, sizeof kept);
  EXPECT_TRUE(UpdateFreeSpace());
  EXPECT_GT(App.FreeSpace, 0u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // two blanks tell a real figure from "Free Space: Unknown", which has one.
  EXPECT_EQ(WindowText(Main.FreeSpacePane).rfind("Free Space:  ", 0), 0u);
}
