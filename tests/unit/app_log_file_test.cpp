// The log file beside the program: every line appended, run after run, at once and cheaply,
// bounded by dropping its oldest half in whole lines, and given up (said once) when it cannot
// be written.
#include "test_program.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ground/log_file.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

class AppLogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLogForTests();
    folder = ScratchFolder("vok_log_");
    Remove();
  }
  void TearDown() override {
    LogFileStop();
    Remove();
    RemoveDirectoryA(folder.c_str());
  }
  std::string File() const { return folder + "\\VOK$LOG.TXT"; }
  void Remove() const {
    DeleteFileA(File().c_str());
    RemoveDirectoryA(File().c_str());
  }
  std::string Read() const { return FileContent(File()); }
  void Write(const std::string& text) const { FileContentSet(File(), text); }
  // Lines of 100 bytes each, numbered from first on.
  static std::string NumberedLines(const char* tag, int first, int count) {
    std::string lines;
    for (int i = first; i < first + count; ++i) {
      char line[99];
      std::snprintf(line, sizeof line, "%s %08d %*s", tag, i, int(98 - std::strlen(tag) - 10), "x");
      lines += std::string(line) + "\r\n";
    }
    return lines;
  }
  std::string folder;
};

// What a run logs is appended after what the runs before left, line for line as the log
// window has it, and each line is in the file as soon as it is logged, as a program killed
// right after needs.
TEST_F(AppLogFile, LinesAreAppendedRunAfterRunAtOnce) {
  Write("from an earlier run\r\n");
  ASSERT_TRUE(LogFileStart(folder.c_str()));
  AppendLog("first");
  AppendLog(DashedSeparator);
  AppendLog(DashedSeparator);   // refused by the log, so not in the file either
  AppendLog("two\r\nlines");
  const std::string run1 = std::string("first\r\n") + DashedSeparator + "\r\ntwo\r\nlines\r\n";
  EXPECT_EQ(Read(), "from an earlier run\r\n" + run1);
  EXPECT_EQ(std::string(Log.LogBuffer), run1);
  LogFileStop();
  AppendLog("after the file was closed");

  ASSERT_TRUE(LogFileStart(folder.c_str()));
  AppendLog("second run");
  EXPECT_EQ(Read(), "from an earlier run\r\n" + run1 + "second run\r\n");
}

static double MicrosecondsPerLine(int lines) {
  LARGE_INTEGER frequency, begin, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&begin);
  for (int i = 0; i < lines; ++i)
    AppendLog(FormatText("Reception completed. C:\\inbox\\folder %d\\file %d.txt", i / 100, i));
  QueryPerformanceCounter(&end);
  return 1e6 * double(end.QuadPart - begin.QuadPart) / double(frequency.QuadPart) / lines;
}

// A folder of 5,000 small files logs a line or two per file on the window thread: the file
// adds a few microseconds a line (a reopen and close per line added 160 under Wine).
TEST_F(AppLogFile, ALineCostsTheFileOnlyAFewMicroseconds) {
  const double without = MicrosecondsPerLine(5000);
  ASSERT_TRUE(LogFileStart(folder.c_str()));
  const double with = MicrosecondsPerLine(5000);
  std::printf("a line logged: %.1f us without the log file, %.1f us with it\n", without, with);
  EXPECT_LT(with - without, 50.0);
  LogFileStop();
  const std::string file = Read();
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 5000);
  const std::string last = "\nReception completed. C:\\inbox\\folder 49\\file 4999.txt\r\n";
  EXPECT_EQ(file.substr(file.size() - last.size()), last);
}

// Past the bound the oldest half goes, in whole lines: a file found too long at start, and one
// that grows too long during the run.
TEST_F(AppLogFile, PastTheBoundTheOldestHalfGoesInWholeLines) {
  struct Case {
    const char* what;
    int oldLines;   // lines of 100 bytes in the file before the run
    int newLines;   // lines of 100 bytes logged in the run
  };
  const Case cases[] = {
      {"too long at start", 15000, 1},
      {"grows too long in the run", 10400, 300},
  };
  const int keptLines = int(LogFileLimit / 2 / 100);   // whole lines of the newest half
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(NumberedLines("old", 0, c.oldLines));
    ASSERT_TRUE(LogFileStart(folder.c_str()));
    const std::string logged = NumberedLines("new", 0, c.newLines);
    for (int i = 0; i < c.newLines; ++i) AppendLog(logged.substr(size_t(i) * 100, 98).c_str());
    LogFileStop();
    const std::string all = NumberedLines("old", 0, c.oldLines) + logged;
    const std::string file = Read();
    ASSERT_LE(file.size(), LogFileLimit);
    // Whatever trims it, the file ends as the whole log ends and begins with a whole line.
    ASSERT_GE(all.size(), file.size());
    EXPECT_EQ(file, all.substr(all.size() - file.size()));
    EXPECT_EQ(file.size() % 100, 0u);
    EXPECT_GE(file.size(), size_t(keptLines) * 100 - 100);
    Remove();
  }
}

// A folder where the file should be: the log says so once, with a counted warning, and the
// program goes on logging without the file.
TEST_F(AppLogFile, AFileThatCannotBeWrittenIsNotedOnceAndGivenUp) {
  CreateDirectoryA(File().c_str(), nullptr);
  EXPECT_FALSE(LogFileStart(folder.c_str()));
  for (int i = 0; i < 3; ++i) AppendLog("more");
  // The warning is logged from the message loop, after the lines of the moment.
  const ULONGLONG start = GetTickCount64();
  while (Log.WarningCount == 0 && GetTickCount64() - start < 5000) {
    PumpMessages();
    Sleep(5);
  }
  const std::string expected = "more\r\nmore\r\nmore\r\nWarning: The log cannot be written to " + File() +
                               "; from now on it is kept in the log window only.\r\n";
  EXPECT_EQ(std::string(Log.LogBuffer), expected);
  EXPECT_EQ(Log.WarningCount, 1);
  AppendLog("later");
  for (int i = 0; i < 10; ++i) {
    PumpMessages();
    Sleep(10);
  }
  EXPECT_EQ(std::string(Log.LogBuffer), expected + "later\r\n");
  EXPECT_EQ(Log.WarningCount, 1);
  // Once the folder can take it, a new start keeps the file again.
  RemoveDirectoryA(File().c_str());
  ASSERT_TRUE(LogFileStart(folder.c_str()));
  AppendLog("kept");
  LogFileStop();
  EXPECT_EQ(Read(), "kept\r\n");
}
