// The sending options: the start-up switches beside the language's, the options file kept
// between runs, and the File menu's items and keys in both menus.
#include "test_program.h"
#include "ground/app_state.h"
#include "program/send_commands.h"
#include "program/send_options.h"
#include "program/startup.h"
#include "ground/folders.h"
#include "ground/log.h"
#include "send/landing.h"
#include "ui/main_window.h"
#include "ui/save_to_dialog.h"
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

// The receiving folder kept in the file: the first SAVETO line, its folder taken as it is
// written but for the blanks around it. A reader of the older form passes over the line, as
// it passes over any line it does not know.
TEST(AppSendOptions, OptionsTextNamesTheKeptFolder) {
  struct Case {
    const char* text;
    const char* folder;   // nullptr: none
    int landing;          // as the older reader takes the same text
  };
  // The longest folder that leaves room for a backslash to be added, and one byte more.
  const std::string longest = "C:\\" + std::string(1018, 'f');
  const std::string fits = "SAVETO=" + longest + "\nLANDING=ITEM\n";
  const std::string tooLong = "SAVETO=" + longest + "g\n";
  const Case cases[] = {
      {"LANDING=ITEM\r\nSAVETO=D:\\inbox\\\r\n", "D:\\inbox\\", LandingItemTop},
      {"SAVETO=D:\\inbox\\\r\nLANDING=ITEM\r\n", "D:\\inbox\\", LandingItemTop},
      {"  saveto=  D:\\two words\\  \n", "D:\\two words\\", LandingFullPath},
      {"SAVETO=D:\\a\\\nSAVETO=D:\\b\\\n", "D:\\a\\", LandingFullPath},
      {"SAVETO=C:\\\x95\x5C\\\n", "C:\\\x95\x5C\\", LandingFullPath},   // 表: a trail byte that is a backslash
      {"SAVETO=\r\nLANDING=ITEM\r\n", nullptr, LandingItemTop},
      {"SAVETO = D:\\x\\\n", nullptr, LandingFullPath},
      {"XSAVETO=D:\\x\\\n", nullptr, LandingFullPath},
      {"LANDING=ITEM\n", nullptr, LandingItemTop},
      {"", nullptr, LandingFullPath},
      {tooLong.c_str(), nullptr, LandingFullPath},
      {fits.c_str(), longest.c_str(), LandingItemTop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char folder[sizeof App.SaveToFolder - 2] = "unchanged";
    const bool found = SaveToInOptionsText(c.text, folder, sizeof folder);
    EXPECT_EQ(found, c.folder != nullptr);
    if (c.folder) EXPECT_STREQ(folder, c.folder);
    EXPECT_EQ(LandingInOptionsText(c.text), c.landing);
  }
}

class AppSendOptionsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    StartProgramForTests();
    KillTimer(App.MainWindow, 1);
    std::memcpy(keptFolder, App.ExecutableFolder, sizeof keptFolder);
    std::memcpy(keptSaveTo, App.SaveToFolder, sizeof keptSaveTo);
    folder = ScratchFolder("vok_options_");
    // The options file of this run is the scratch folder's, not the one beside the tests.
    std::snprintf(App.ExecutableFolder, sizeof App.ExecutableFolder, "%s", folder.c_str());
    Remove();
  }
  void TearDown() override {
    Remove();
    SendOptionsStart(-1);   // no folder kept for the tests after
    ShowWindow(App.SaveToDialog, SW_HIDE);
    RemoveDirectoryA((folder + "\\inbox").c_str());
    RemoveDirectoryA(folder.c_str());
    std::memcpy(App.ExecutableFolder, keptFolder, sizeof keptFolder);
    std::memcpy(App.SaveToFolder, keptSaveTo, sizeof keptSaveTo);
    App.Language = LanguageEnglish;
    LandingFormSet(LandingFullPath);
    SendMenuItemsShow();
  }
  std::string File() const { return folder + "\\VOK$OPTS.TXT"; }
  void Remove() {
    DeleteFileA(File().c_str());
    RemoveDirectoryA(File().c_str());
  }
  std::string Read() const { return FileContent(File()); }
  void Write(const std::string& text) const { FileContentSet(File(), text); }
  bool Checked() const {
    return (GetMenuState(GetMenu(App.MainWindow), CommandLandingItemTop, MF_BYCOMMAND) & MF_CHECKED) != 0;
  }
  void MenuCommand(int command) { SendMessageA(App.MainWindow, WM_COMMAND, MAKEWPARAM(command, 0), 0); }

  // A new run's start-up reading, as StartUp does it.
  bool StartAgain() {
    ChooseDefaultSaveToFolder();
    SendOptionsStart(-1);
    return KeptSaveToFolderUse();
  }

  std::string folder;
  char keptFolder[sizeof App.ExecutableFolder];
  char keptSaveTo[sizeof App.SaveToFolder];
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

// The folder chosen in the save-to dialog is the next run's; one that is gone by then leaves
// the default in force with a counted warning, and stays named in the file for a run that
// finds it again.
TEST_F(AppSendOptionsFile, SaveToFolderChosenInTheDialogIsKeptForTheNextRuns) {
  const std::string inbox = folder + "\\inbox";
  CreateDirectoryA(inbox.c_str(), nullptr);
  EXPECT_TRUE(StartAgain());
  const std::string desktop = App.SaveToFolder;
  // The dialog's OK takes the folder its pane shows (Browse puts it there); Cancel keeps nothing.
  OpenSaveToDialog();
  SetWindowTextA(SaveTo.FolderPane, (inbox + "\\").c_str());
  SendMessageA(App.SaveToDialog, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(SaveTo.CancelButton));
  EXPECT_EQ(Read(), "");
  OpenSaveToDialog();
  SetWindowTextA(SaveTo.FolderPane, (inbox + "\\").c_str());
  SendMessageA(App.SaveToDialog, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(SaveTo.OkButton));
  EXPECT_EQ(Read(), "LANDING=FULL\r\nSAVETO=" + inbox + "\\\r\n");

  EXPECT_TRUE(StartAgain());
  EXPECT_EQ(std::string(App.SaveToFolder), inbox + "\\");
  // A landing form chosen in that run is written beside the folder, and the older rules read it.
  MenuCommand(CommandLandingItemTop);
  EXPECT_EQ(Read(), "LANDING=ITEM\r\nSAVETO=" + inbox + "\\\r\n");
  EXPECT_EQ(LandingInOptionsText(Read().c_str()), LandingItemTop);

  RemoveDirectoryA(inbox.c_str());
  ResetLogForTests();
  EXPECT_FALSE(StartAgain());
  EXPECT_EQ(std::string(App.SaveToFolder), desktop);
  EXPECT_EQ(LandingForm(), LandingItemTop);
  KeptSaveToFolderMissingNote();
  EXPECT_EQ(std::string(Log.LogBuffer), "Warning: The folder to store the received files, " + inbox +
                                            "\\, is not found; " + desktop + " is used instead.\r\n");
  EXPECT_EQ(Log.WarningCount, 1);
  App.Language = LanguageJapanese;
  KeptSaveToFolderMissingNote();
  EXPECT_NE(std::string(Log.LogBuffer).find("\r\n\x8C\x78\x8D\x90\x81\x46"), std::string::npos);   // 警告：
  EXPECT_EQ(Read(), "LANDING=ITEM\r\nSAVETO=" + inbox + "\\\r\n");
}

// Only an existing folder named by its full path is taken, given its one trailing backslash.
TEST_F(AppSendOptionsFile, KeptFolderIsAnExistingFolderByItsFullPath) {
  struct Case {
    std::string kept;
    bool taken;
    std::string saveTo;
  };
  const Case cases[] = {
      {folder, true, folder + "\\"},
      {folder + "\\", true, folder + "\\"},
      {folder.substr(0, 3), true, folder.substr(0, 3)},   // the root of the drive
      {folder + "\\VOK$OPTS.TXT", false, ""},             // a file, not a folder
      {"vok_relative", false, ""},
      {folder.substr(2), false, ""},                      // no drive
  };
  ChooseDefaultSaveToFolder();
  const std::string desktop = App.SaveToFolder;
  CreateDirectoryA("vok_relative", nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    Write("SAVETO=" + c.kept + "\r\n");
    EXPECT_EQ(StartAgain(), c.taken);
    EXPECT_EQ(std::string(App.SaveToFolder), c.taken ? c.saveTo : desktop);
  }
  RemoveDirectoryA("vok_relative");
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
