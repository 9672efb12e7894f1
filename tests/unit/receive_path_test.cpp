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
#include "ground/name_forms.h"
#include "protocol/wire_names.h"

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

// A peer without UTF8 names paths in the code page; the wire's edge reads them by whole
// characters into the UTF-8 that paths are held in.
TEST_F(ReceivePath, JapaneseTrailByteIsNoSeparator) {
  if (GetACP() != 932) GTEST_SKIP() << "needs code page 932 (run under a Japanese locale)";
  App.PeerUtf8 = 0;
  // 表 is 0x95 0x5C in Shift-JIS: its second byte must not end the path with a backslash.
  char path[64];
  ASSERT_TRUE(TextFromWire("\\\x95\x5C", path, sizeof path));
  EXPECT_STREQ(path, "\\\xE8\xA1\xA8");
  EXPECT_STREQ(WirePathStart("1 \\\x95\x5C"), "\\\x95\x5C");
  EXPECT_STREQ(WirePathStart("\x95\x5C\\x"), "\\x");
  ASSERT_TRUE(ResolveReceivePath(path));
  EXPECT_STREQ(Receiver.ReceivePath, "C:\\Recv\\\xE8\xA1\xA8");
  ASSERT_TRUE(TextFromWire("\\\x95\x5C..\\x", path, sizeof path));
  ASSERT_TRUE(ResolveReceivePath(path));
  EXPECT_STREQ(PathLastBackslash(Receiver.ReceivePath), "\\x");
}

// Paths are held as UTF-8: one that is not is refused as any bad path is, whatever it would
// read as in some code page.
TEST_F(ReceivePath, InvalidUtf8IsRefused) {
  struct Case {
    const char* path;
    const char* why;
  } cases[] = {
      {"\\a\xC0\xAF.txt", "overlong slash"},
      {"\\a\xC1\x9C", "overlong backslash"},
      {"\\a\xE0\x80\xAE\xE0\x80\xAE", "overlong dots"},
      {"\\\xF0\x80\x80\xAF", "four-byte overlong"},
      {"\\\xC0\x80x", "overlong NUL"},
      {"\\\xED\xA0\x80.txt", "high surrogate half"},
      {"\\\xED\xBF\xBF.txt", "low surrogate half"},
      {"\\\xF4\x90\x80\x80", "above U+10FFFF"},
      {"\\\xF8\x88\x80\x80\x80", "five bytes"},
      {"\\a\xE8\xAA", "truncated at the end"},
      {"\\\xE8\xAA\\x", "truncated before a backslash"},
      {"\\\x80x", "lone continuation byte"},
      {"\\\xFEx", "byte FE"},
      {"\\COM\xB9", "code page 1252 byte"},
  };
  for (const Case& c : cases) EXPECT_FALSE(ResolveReceivePath(c.path)) << c.why;
  // The same forms written right are names like any other.
  for (const char* path : {"\\a\xC3\xA9.txt", "\\\xE8\xAA\x9E\\x", "\\\xF0\x9F\x98\x80", "\\\xEF\xBF\xBD"})
    EXPECT_TRUE(ResolveReceivePath(path)) << path;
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
}

// The same superscripts in UTF-8, the form received paths are held in, in any system.
TEST(ReceiveDeviceName, Utf8SuperscriptDigitsNameDevices) {
  for (const char* name : {"COM\xC2\xB9", "com\xC2\xB2.txt", "COM\xC2\xB3 ", "LPT\xC2\xB9", "lpt\xC2\xB3.log"})
    EXPECT_TRUE(IsReservedDeviceName(name, unsigned(strlen(name)))) << name;
  for (const char* name : {"COM\xC2\xB4", "COM\xC3\xA9", "CON\xC2\xB9", "COM\xC2"})
    EXPECT_FALSE(IsReservedDeviceName(name, unsigned(strlen(name)))) << name;
  strcpy(App.SaveToFolder, "C:\\Recv\\");
  EXPECT_FALSE(ResolveReceivePath("\\Sub\\COM\xC2\xB9.txt"));
  EXPECT_TRUE(ResolveReceivePath("\\Sub\\COM\xC2\xB4.txt"));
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
