// Received paths: the table of relative paths the receiver accepts (and where they land)
// and refuses, with and without the per-peer folder; reserved device names; folder chains.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <string>
#include <initializer_list>
#include "ground/app_state.h"
#include "receive/receive_path.h"
#include "receive/receive_state.h"

namespace {

class ReceivePath : public testing::Test {
 protected:
  void SetUp() override {
    ReceiveStateClear();
    strcpy(App.SaveToFolder, "C:\\Recv\\");
    App.UsePeerFolder = 0;
    strcpy(App.PeerName, "PC1");
  }
  void TearDown() override {
    App.SaveToFolder[0] = 0;
    App.UsePeerFolder = 0;
    App.PeerName[0] = 0;
    ReceiveStateClear();
  }
};

struct PathCase {
  const char* relative;
  const char* resolved;  // nullptr: refused
};

TEST_F(ReceivePath, AcceptsPathsBelowTheFolderAndRefusesTheRest) {
  const PathCase cases[] = {
      {"\\a.txt", "C:\\Recv\\a.txt"},
      {"\\Sub\\Deeper\\a.txt", "C:\\Recv\\Sub\\Deeper\\a.txt"},
      {"\\a\\.\\b.txt", "C:\\Recv\\a\\.\\b.txt"},     // a dot in the middle stays
      {"\\...", "C:\\Recv\\..."},                     // three dots are a name
      {"\\....\\x", "C:\\Recv\\....\\x"},
      {"\\.hidden", "C:\\Recv\\.hidden"},
      {"\\a b.txt", "C:\\Recv\\a b.txt"},
      {"\\CONSOLE.txt", "C:\\Recv\\CONSOLE.txt"},     // only the exact device names
      {"\\COM10", "C:\\Recv\\COM10"},
      {"\\xcon", "C:\\Recv\\xcon"},
      {"a.txt", nullptr},                             // no leading backslash
      {"\\", nullptr},
      {"\\.", nullptr},
      {"\\..", nullptr},
      {"\\..\\x.txt", nullptr},
      {"\\a\\..\\..\\x.txt", nullptr},
      {"\\a\\..", nullptr},
      {"\\Sub\\", nullptr},
      {"\\a/b.txt", nullptr},
      {"\\..\\", nullptr},
      // Names Windows would not store as plain files.
      {"\\a.txt:stream", nullptr},
      {"\\C:x.txt", nullptr},
      {"\\CON", nullptr},
      {"\\con.txt", nullptr},
      {"\\Sub\\nul", nullptr},
      {"\\Lpt9.log", nullptr},
      {"\\com1.tar.gz", nullptr},
      {"\\aux \\x", nullptr},
      {"\\PRN", nullptr},
      {"\\.. ", nullptr},
      {"\\.. \\x.txt", nullptr},
      {"\\ .", nullptr},
      {"\\ ", nullptr},
      {"\\COM0", nullptr},
      {"\\lpt0.txt", nullptr},
      // Every character Windows forbids in a name, wildcards included.
      {"\\sec*", nullptr},
      {"\\se?ret.txt", nullptr},
      {"\\Sub*\\a.txt", nullptr},
      {"\\a<b", nullptr},
      {"\\a>b", nullptr},
      {"\\a\"b", nullptr},
      {"\\a|b", nullptr},
      {"\\a\tb.txt", nullptr},
      {"\\a\x01.txt", nullptr},
      {"\\Sub\\\x1F", nullptr},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.relative);
    bool accepted = ResolveReceivePath(c.relative);
    EXPECT_EQ(accepted, c.resolved != nullptr);
    if (accepted && c.resolved) {
      EXPECT_STREQ(Receiver.ReceivePath, c.resolved);
    }
    // A refused path leaves nothing behind for a later log line to show.
    if (!accepted) EXPECT_STREQ(Receiver.ReceivePath, "");
  }
}

TEST_F(ReceivePath, PerPeerFolderGoesBetweenFolderAndPath) {
  App.UsePeerFolder = 1;
  ASSERT_TRUE(ResolveReceivePath("\\Sub\\a.txt"));
  EXPECT_STREQ(Receiver.ReceivePath, "C:\\Recv\\PC1\\Sub\\a.txt");
  EXPECT_FALSE(ResolveReceivePath("\\..\\a.txt"));
  EXPECT_FALSE(ResolveReceivePath("\\CON"));
}

TEST_F(ReceivePath, ReceivingFolderDrivePartIsNotRefused) {
  // The colon of the drive belongs to our own folder, not to the peer's path.
  strcpy(App.SaveToFolder, "Z:\\tmp\\in\\");
  ASSERT_TRUE(ResolveReceivePath("\\x"));
  EXPECT_STREQ(Receiver.ReceivePath, "Z:\\tmp\\in\\x");
}

TEST_F(ReceivePath, LongPathIsTruncatedNotOverrun) {
  std::string relative = "\\" + std::string(2000, 'a');
  ASSERT_TRUE(ResolveReceivePath(relative.c_str()));
  EXPECT_EQ(strlen(Receiver.ReceivePath), 1023u);
}

TEST_F(ReceivePath, JapaneseTrailByteIsNoSeparator) {
  if (GetACP() != 932) GTEST_SKIP() << "needs code page 932 (run under a Japanese locale)";
  // 表 is 0x95 0x5C in Shift-JIS: its second byte must not end the path with a backslash.
  ASSERT_TRUE(ResolveReceivePath("\\\x95\x5C"));
  EXPECT_STREQ(Receiver.ReceivePath, "C:\\Recv\\\x95\x5C");
  ASSERT_TRUE(ResolveReceivePath("\\\x95\x5C..\\x"));
  char* last = FindLastBackslash(Receiver.ReceivePath);
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(last, "\\x");
  ASSERT_TRUE(ResolveReceivePath("\\\x95\x5C"));
  EXPECT_STREQ(FindLastBackslash(Receiver.ReceivePath), "\\\x95\x5C");
}

TEST(ReceiveDeviceName, ReservedNamesWithAndWithoutExtension) {
  struct Case {
    const char* name;
    bool reserved;
  } cases[] = {
      {"CON", true},  {"con", true},       {"Aux.txt", true}, {"NUL", true},   {"prn.a.b", true},
      {"COM1", true}, {"com9.log", true},  {"LPT1", true},    {"lpt5", true},  {"CON .txt", true},
      {"COM0", true}, {"lpt0.txt", true},  {"COM0 ", true},
      {"CONIN$", true}, {"conout$.txt", true}, {"CONOUT$ ", true}, {"ConIn$ .log", true},
      {"CONIN", false}, {"CONOUT", false}, {"CONIN$$", false}, {"xCONOUT$", false},
      {"COM10", false}, {"LPT", false},    {"CONX", false},   {"xCON", false}, {"COMA", false},
      {"", false},    {"CO", false},       {".con", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsReservedDeviceName(c.name, unsigned(strlen(c.name))), c.reserved) << c.name;
  // Only the given length counts: "CON" followed by more text outside the component.
  EXPECT_TRUE(IsReservedDeviceName("CON\\sub", 3));
}

TEST(ReceiveDeviceName, SuperscriptDigitsNameDevicesToo) {
  if (GetACP() != 1252) GTEST_SKIP() << "the superscript bytes are those of code page 1252";
  // COM¹ COM² COM³ LPT¹ LPT² LPT³; other bytes above 0x7F are ordinary letters.
  for (const char* name : {"COM\xB9", "com\xB2.txt", "COM\xB3 ", "LPT\xB9", "lpt\xB2", "LPT\xB3.log"})
    EXPECT_TRUE(IsReservedDeviceName(name, unsigned(strlen(name)))) << name;
  for (const char* name : {"COM\xB4", "LPT\xBC", "COM\xE9", "CON\xB9"})
    EXPECT_FALSE(IsReservedDeviceName(name, unsigned(strlen(name)))) << name;
  strcpy(App.SaveToFolder, "C:\\Recv\\");
  EXPECT_FALSE(ResolveReceivePath("\\Sub\\COM\xB9.txt"));
  App.SaveToFolder[0] = 0;
}

TEST(ReceiveFolderPath, CreatesTheWholeChainOnce) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string top = std::string(temp) + "vok_mkfolder_" + std::to_string(GetCurrentProcessId());
  std::string leaf = top + "\\a\\b\\c";
  EXPECT_TRUE(MakeFolderPath(leaf.c_str()));
  DWORD attributes = GetFileAttributesA(leaf.c_str());
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  // The last folder exists now, so creating it as a folder fails.
  EXPECT_FALSE(MakeFolderPath(leaf.c_str()));
  RemoveDirectoryA(leaf.c_str());
  RemoveDirectoryA((top + "\\a\\b").c_str());
  RemoveDirectoryA((top + "\\a").c_str());
  RemoveDirectoryA(top.c_str());
}

}  // namespace
