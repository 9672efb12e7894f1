// The sending options: the start-up switches beside the language's, the options file kept
// between runs, and the File menu's items and keys in both menus.
#include "test_program.h"
#include "ground/app_state.h"
#include "program/send_commands.h"
#include "program/send_options.h"
#include "program/startup.h"
#include "send/landing.h"
#include "ui/main_window.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The language rules stay as they were whatever landing switch is given beside them.
TEST(AppSendOptions, LandingSwitchesBesideTheLanguageSwitches) {
  // The two parsers are checked on the same line; landing is -1 where the line holds no landing
  // switch.
  struct Case {
    const char* commandLine;
    LANGID system;
    int language;
    int landing;
  };
  const Case cases[] = {
      {"", 1041, LanguageJapanese, -1},
      {"-itemtop", 1041, LanguageJapanese, LandingItemTop},
      {"  -ItemTop  ", 1033, LanguageEnglish, LandingItemTop},
      {"-fullpath -english", 1041, LanguageEnglish, LandingFullPath},
      {"-JAPANESE -FULLPATH", 1033, LanguageJapanese, LandingFullPath},
      {"-ENGLISH -ITEMTOP -JAPANESE", 1033, LanguageJapanese, LandingItemTop},
      {"-FULLPATH -ITEMTOP", 1041, LanguageJapanese, LandingItemTop},
      {"-ITEMTO", 1033, LanguageEnglish, -1},
      {"/ITEMTOP", 1033, LanguageEnglish, -1},
  };
  for (const Case& c : cases) {
    // A writable copy is needed because ChooseLanguage upper-cases and trims the line in place.
    char line[64] = {};
    std::strcpy(line, c.commandLine);
    EXPECT_EQ(ChooseLanguage(line, c.system), c.language) << "\"" << c.commandLine << "\"";
    // LandingSwitchIn gets the line as ChooseLanguage left it, so the lower-case rows are checked
    // in this order of calls only.
    EXPECT_EQ(LandingSwitchIn(line), c.landing) << "\"" << c.commandLine << "\"";
  }
}

TEST(AppSendOptions, OptionsTextNamesTheLandingFormOrMeansTheDefault) {
  struct Case {
    const char* text;
    int landing;
  };
  // The name has to begin its line, blanks aside, with no blank before the equals sign, and the
  // value must match whole. Letter case is ignored. Where FULL stands before ITEM, FULL holds,
  // unlike the switches, where "-FULLPATH -ITEMTOP" gives the item form. A byte order mark hides
  // the line that follows it.
  const Case cases[] = {
      {"LANDING=ITEM\r\n", LandingItemTop},
      {"LANDING=ITEM", LandingItemTop},
      {"  landing=Item  \n", LandingItemTop},
      {"SOMETHING=ELSE\nLANDING=ITEM\n", LandingItemTop},
      {"LANDING=FULL\r\n", LandingFullPath},
      {"LANDING=FULL\nLANDING=ITEM\n", LandingFullPath},
      {"", LandingFullPath},
      {"LANDING=ITEMS\n", LandingFullPath},
      {"LANDING = ITEM\n", LandingFullPath},
      {"XLANDING=ITEM\n", LandingFullPath},
      {"\xEF\xBB\xBFLANDING=ITEM\n", LandingFullPath},
  };
  for (const Case& c : cases) EXPECT_EQ(LandingInOptionsText(c.text), c.landing) << c.text;
}

// Points App.ExecutableFolder at a scratch folder, so that the options file is written and read
// there, and gives the tests helpers to read, write and remove that file. The folder and the
// landing form are program globals, which is why the teardown puts both back.
class AppSendOptionsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    StartProgramForTests();
    // Stops the main window's timer so that no tick comes between a test's steps.
    KillTimer(App.MainWindow, 1);
    std::memcpy(keptFolder, App.ExecutableFolder, sizeof keptFolder);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The test's name keeps the scratch folders apart. GetTempPathA ends its path with a
    // backslash, so none is added.
    folder = std::string(temp) + "vok_options_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    CreateDirectoryA(folder.c_str(), nullptr);
    // The options file of this run is the scratch folder's, not the one beside the tests.
    std::snprintf(App.ExecutableFolder, sizeof App.ExecutableFolder, "%s", folder.c_str());
    // An aborted earlier run may have left its file; creating a folder that already exists merely
    // fails.
    Remove();
  }
  void TearDown() override {
    // The file has to go first, since RemoveDirectoryA removes only an empty folder.
    Remove();
    RemoveDirectoryA(folder.c_str());
    std::memcpy(App.ExecutableFolder, keptFolder, sizeof keptFolder);
    LandingFormSet(LandingFullPath);
    SendMenuItemsShow();
  }
  std::string File() const { return folder + "\\VOK$OPTS.TXT"; }
  // One test puts a folder where the file belongs, so both kinds are tried; the call that does not
  // fit fails without effect.
  void Remove() {
    DeleteFileA(File().c_str());
    RemoveDirectoryA(File().c_str());
  }
  // A file that is missing reads as "", the same as an empty one. Binary mode keeps the CR LF
  // visible to the comparisons.
  std::string Read() const {
    std::ifstream in(File(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // program reads it.
  void Write(const std::string& text) const { std::ofstream(File(), std::ios::binary) << text; }
  bool Checked() const {
    // For an item that does not exist GetMenuState returns all bits set, so a check that expects
    // "not checked" also shows that the item is there.
    return (GetMenuState(GetMenu(App.MainWindow), CommandLandingItemTop, MF_BYCOMMAND) & MF_CHECKED) != 0;
  }
  // SendMessageA returns after the window has handled the command, so the results can be checked
  // at once.
  void MenuCommand(int command) { SendMessageA(App.MainWindow, WM_COMMAND, MAKEWPARAM(command, 0), 0); }

  std::string folder;
  char keptFolder[sizeof App.ExecutableFolder];
};

// A run starts with what the file says; the menu item and a switch change it and write it.
TEST_F(AppSendOptionsFile, KeptBetweenRunsAndSetByTheMenuOrASwitch) {
  // With -1, no switch, the file decides. There is none yet, so the default holds and nothing is
  // written.
  SendOptionsStart(-1);
  SendMenuItemsShow();
  EXPECT_EQ(LandingForm(), LandingFullPath);
  EXPECT_FALSE(Checked());
  EXPECT_EQ(Read(), "");

  // The item toggles: this first use turns the item form on and writes it, the second one below
  // turns it off again.
  MenuCommand(CommandLandingItemTop);
  EXPECT_EQ(LandingForm(), LandingItemTop);
  EXPECT_TRUE(Checked());
  EXPECT_EQ(Read(), "LANDING=ITEM\r\n");

  LandingFormSet(LandingFullPath);  // as a new run begins
  SendOptionsStart(-1);
  EXPECT_EQ(LandingForm(), LandingItemTop);

  // A switch outranks the ITEM kept in the file and replaces it there.
  SendOptionsStart(LandingFullPath);
  EXPECT_EQ(LandingForm(), LandingFullPath);
  EXPECT_EQ(Read(), "LANDING=FULL\r\n");
  SendOptionsStart(LandingItemTop);
  EXPECT_EQ(Read(), "LANDING=ITEM\r\n");
  MenuCommand(CommandLandingItemTop);
  EXPECT_EQ(LandingForm(), LandingFullPath);
  EXPECT_FALSE(Checked());
  EXPECT_EQ(Read(), "LANDING=FULL\r\n");
}

TEST_F(AppSendOptionsFile, OddOrUnreadableFileMeansTheDefault) {
  struct Case {
    const char* what;
    std::string text;
  };
  // The overlong text begins with a valid line and still gives the default, so its length rules
  // out the whole file. The last text needs its explicit length of 15, or the string would end at
  // the leading NUL.
  const Case cases[] = {
      {"odd value", "LANDING=SIDEWAYS\r\n"},
      {"longer than any options file", "LANDING=ITEM\r\n" + std::string(5000, '#')},
      {"a NUL before the line", std::string("\0\nLANDING=ITEM\n", 15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.text);
    // Set to the opposite of what is expected, so the default must come from SendOptionsStart.
    LandingFormSet(LandingItemTop);
    SendOptionsStart(-1);
    EXPECT_EQ(LandingForm(), LandingFullPath);
  }
  // A folder cannot be created while a file has its name.
  Remove();
  CreateDirectoryA(File().c_str(), nullptr);  // a folder where the file should be
  LandingFormSet(LandingItemTop);
  SendOptionsStart(-1);
  EXPECT_EQ(LandingForm(), LandingFullPath);
}

// Both menus hold the three items behind "Clear SendList" and before the separator, and the
// accelerator table has their keys (and every key it had).
TEST(AppSendMenus, ItemsAndKeysInBothMenus) {
  StartProgramForTests();
  struct Menu {
    int resource;
    std::vector<std::wstring> texts;
  };
  const Menu menus[] = {
      {103, {L"Dropped item as top folder", L"Pause sending\tCtrl+P", L"Cancel the file being sent\tCtrl+K"}},
      {101, {L"ドロップした項目を最上位にする", L"送信の一時停止\tCtrl+P", L"送信中のファイルを中止\tCtrl+K"}},
  };
  const UINT ids[] = {40020, 40021, 40022};
  for (const Menu& m : menus) {
    SCOPED_TRACE(m.resource);
    HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m.resource));
    ASSERT_NE(menu, nullptr);
    HMENU file = GetSubMenu(menu, 0);
    std::vector<UINT> order;
    // GetMenuItemID gives 0 for a separator, which is how the first separator is found below.
    for (int i = 0; i < GetMenuItemCount(file); ++i) order.push_back(GetMenuItemID(file, i));
    // An id that is missing gives order.size(), which makes one of the comparisons below fail.
    auto at = [&](UINT id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    const auto separator = std::find(order.begin(), order.end(), 0u) - order.begin();
    EXPECT_LT(at(40011), at(40020));
    EXPECT_LT(at(40020), at(40021));
    EXPECT_LT(at(40021), at(40022));
    EXPECT_LT(at(40022), separator);
    for (int i = 0; i < 3; ++i) {
      wchar_t text[128] = {};
      GetMenuStringW(file, ids[i], text, 128, MF_BYCOMMAND);
      EXPECT_EQ(std::wstring(text), m.texts[i]) << ids[i];
      EXPECT_FALSE(GetMenuState(file, ids[i], MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED)) << ids[i];
    }
    // This menu belongs to no window, so nothing else would free it.
    DestroyMenu(menu);
  }
  // Called without a buffer, the function returns the number of entries, which sizes the vector
  // for the second call.
  std::vector<ACCEL> keys(CopyAcceleratorTableW(App.Accelerators, nullptr, 0));
  CopyAcceleratorTableW(App.Accelerators, keys.data(), static_cast<int>(keys.size()));
  // FNOINVERT is masked out because it does not change which keys match. The other flags must be
  // equal, so Ctrl+Shift+P would not pass for Ctrl+P. The result is 0 when no entry fits.
  auto command = [&](WORD key, BYTE flags) {
    for (const ACCEL& k : keys)
      if (k.key == key && (k.fVirt & ~FNOINVERT) == flags) return int(k.cmd);
    return 0;
  };
  EXPECT_EQ(command('P', FVIRTKEY | FCONTROL), 40021);
  EXPECT_EQ(command('K', FVIRTKEY | FCONTROL), 40022);
  EXPECT_EQ(command('E', FVIRTKEY | FCONTROL), 40011);
  EXPECT_EQ(command('Q', FVIRTKEY | FCONTROL), 40002);
}
