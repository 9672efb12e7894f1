// The language choice, the program's folder, the receiving folder's trailing backslash and
// the start-up's global record.
#include "test_program.h"
#include "ground/app_state.h"
#include "ground/folders.h"
#include "program/startup.h"
#include "ui/main_window.h"
#include "ui/window_helpers.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

// Checks the pieces of the start-up, first the text rules on local buffers and then the record and
// windows that StartProgramForTests leaves in App. For the language, a switch is found anywhere in
// the line and in either letter case, -JAPANESE wins over -ENGLISH in whichever order they stand,
// and the system's language counts only when neither is there. The tests that need the program
// call StartProgramForTests themselves, and those that change the receiving folder or the timer
// put them back or stop them.
TEST(AppLanguage, CommandLineOrSystemLanguageDecides) {
  struct Case {
    const char* commandLine;
    LANGID system;
    int expected;
  };
  const Case cases[] = {
      {"", 1041, LanguageJapanese},
      {"", 1033, LanguageEnglish},
      {"   ", 1041, LanguageJapanese},
      {"  -english  ", 1041, LanguageEnglish},
      {"-japanese", 1033, LanguageJapanese},
      {"-ENGLISH -JAPANESE", 1033, LanguageJapanese},
      {"-JAPANESE -english", 1033, LanguageJapanese},
      {"X-ENGLISHY", 1041, LanguageEnglish},
      {"-ENGLIS", 1041, LanguageJapanese},
      {"/english", 1041, LanguageJapanese},
  };
  for (const Case& c : cases) {
    char line[64] = {};
    strcpy(line, c.commandLine);
    EXPECT_EQ(ChooseLanguage(line, c.system), c.expected) << "\"" << c.commandLine << "\" " << c.system;
  }
}

TEST(AppLanguage, CommandLineIsUpperCasedAndTrimmedInPlace) {
  // Only the outer blanks go; the one before the "x" stays.
  char line[64] = "   -english x  ";
  ChooseLanguage(line, 1033);
  EXPECT_STREQ(line, "-ENGLISH X");
  // A line of nothing but blanks is the edge case of trimming: it must end up empty.
  char blanks[8] = "    ";
  ChooseLanguage(blanks, 1033);
  EXPECT_STREQ(blanks, "");
}

TEST(AppFolders, ProgramPathIsCutAtItsLastBackslash) {
  struct Case {
    const char* path;
    bool found;
    const char* folder;
  };
  // The backslash itself is cut too, so "C:\\vok.exe" leaves "C:", and whoever builds a path from
  // the folder has to add one. Without a backslash the path stays as it was and the result is
  // false.
  const Case cases[] = {
      {"C:\\Program Files\\VOK\\vok.exe", true, "C:\\Program Files\\VOK"},
      {"C:\\vok.exe", true, "C:"},
      {"vok.exe", false, "vok.exe"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    char path[64] = {};
    strcpy(path, c.path);
    EXPECT_EQ(CutAtLastBackslash(path), c.found) << c.path;
    EXPECT_STREQ(path, c.folder);
  }
}

// A Shift-JIS character whose trail byte is 0x5C is not a separator (needs code page 932).
TEST(AppFolders, TrailByteEqualToBackslashIsNoSeparator) {
  // With another code page 0x95 would not be a lead byte, and the 0x5C after it would be a real
  // backslash.
  if (GetACP() != 932) GTEST_SKIP() << "needs the Japanese code page";
  char noSeparator[] = "\x95\x5Cvok.exe";  // "表vok.exe"
  EXPECT_FALSE(CutAtLastBackslash(noSeparator));
  // The bytes after "C:" are 5C 95 5C 5C: the cut must fall on the last one and leave the trail
  // byte before it in place.
  char path[] = "C:\\\x95\x5C\\vok.exe";
  EXPECT_TRUE(CutAtLastBackslash(path));
  EXPECT_STREQ(path, "C:\\\x95\x5C");
}

TEST(AppFolders, FolderGetsExactlyOneTrailingBackslash) {
  struct Case {
    const char* folder;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\", "C:\\"},
      {"C:\\Users\\me\\Desktop", "C:\\Users\\me\\Desktop\\"},
      {"C:\\Users\\me\\Desktop\\", "C:\\Users\\me\\Desktop\\"},
      {"", "\\"},
  };
  for (const Case& c : cases) {
    char folder[64] = {};
    strcpy(folder, c.folder);
    AppendBackslashIfMissing(folder, sizeof folder);
    EXPECT_STREQ(folder, c.expected);
  }
  // Three characters and the NUL fill the buffer, so there is no room for a backslash and the text
  // must stay unchanged.
  char full[4] = "abc";
  AppendBackslashIfMissing(full, sizeof full);
  EXPECT_STREQ(full, "abc");
}

TEST(AppFolders, DefaultSaveToFolderEndsWithOneBackslash) {
  StartProgramForTests();
  char kept[1024];
  memcpy(kept, App.SaveToFolder, sizeof kept);
  ChooseDefaultSaveToFolder();
  std::string folder = App.SaveToFolder;
  // Guarantees that the last two characters exist before they are looked at; a drive's root such
  // as "C:\\" just meets it.
  ASSERT_GE(folder.size(), 3u);
  EXPECT_EQ(folder.back(), '\\');
  EXPECT_NE(folder[folder.size() - 2], '\\');
  EXPECT_EQ(GetFileAttributesA(App.SaveToFolder) & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
  memcpy(App.SaveToFolder, kept, sizeof kept);
}

TEST(AppStartUp, LeavesTheProgramIdleWithEveryWindow) {
  StartProgramForTests();
  HWND windows[] = {App.MainWindow, App.ExistingFilePrompt, App.SaveToDialog,
                    App.ConnectDialog, App.LogWindow, App.RenameBox};
  // In the same order as the windows above, since one index serves both arrays.
  const char* classes[] = {"VOK_Main", "VOK_Prompt", "VOK_SaveTo", "VOK_Connect", "VOK_EventLog", "VOK_InputBox"};
  for (int i = 0; i < 6; i++) {
    ASSERT_NE(windows[i], nullptr) << classes[i];
    char name[64] = {};
    GetClassNameA(windows[i], name, sizeof name);
    EXPECT_STREQ(name, classes[i]);
    // GetParent returns the parent of a child window but the owner of a pop-up, so null rules out
    // both.
    EXPECT_EQ(GetParent(windows[i]), nullptr);
  }
  EXPECT_EQ(App.Language, LanguageEnglish);
  EXPECT_EQ(App.UsePeerFolder, 1);
  EXPECT_NE(App.Accelerators, nullptr);

  std::string folder = App.ExecutableFolder;
  char program[1024] = {};
  GetModuleFileNameA(nullptr, program, 1023);
  // The folder is kept without its trailing backslash; with one added, it must be the start of the
  // program's own path.
  EXPECT_EQ(folder + "\\", std::string(program).substr(0, folder.size() + 1));
  EXPECT_EQ(std::string(App.HostListPath), folder + "\\VOK$HOST.TXT");

  // Local 1980-01-01 00:00:00 as UTC.
  FILETIME local;
  // This conversion uses the time-zone offset in force now, not that of 1980, so the hour comes
  // back as 0 only if BaseTime was made with the same offset.
  FileTimeToLocalFileTime(&App.BaseTime, &local);
  SYSTEMTIME time;
  FileTimeToSystemTime(&local, &time);
  EXPECT_EQ(time.wYear, 1980);
  EXPECT_EQ(time.wMonth, 1);
  EXPECT_EQ(time.wDay, 1);
  EXPECT_EQ(time.wHour, 0);
  EXPECT_EQ(time.wMinute, 0);
}

TEST(AppStartUp, DefaultPositionIsNotScaled) {
  StartProgramForTests();
  // CW_USEDEFAULT is a marker for Windows and not a distance; multiplied, it would become an
  // ordinary and meaningless position.
  EXPECT_EQ(ScaleForDpi(static_cast<int>(CW_USEDEFAULT)), static_cast<int>(CW_USEDEFAULT));
}

TEST(AppTimerTick, ReturnsToIdleWhenAskedAndRestartsItsTimer) {
  StartProgramForTests();
  KillTimer(App.MainWindow, 1);
  // Zeroed so that a non-zero id afterwards can come only from the tick.
  App.MainTimerId = 0;
  // A text that differs from the idle one, so the tick must have replaced it.
  SetWindowTextA(Main.StatusLine, "connected, say");
  App.IdleRequested = 1;
  MainTimerTick();
  EXPECT_EQ(App.IdleRequested, 0);
  EXPECT_EQ(WindowText(Main.StatusLine),
            "Please set 'Save to' folder, and send or wait for 'Connection Request'.");
  EXPECT_NE(App.MainTimerId, 0u);
  // The restarted timer would otherwise go on ticking into later tests.
  KillTimer(App.MainWindow, App.MainTimerId);
  App.MainTimerId = 0;
}
