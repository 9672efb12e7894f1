// Where entries land: the whole folder chain or the dropped item as the top, for folders and
// files; the landing a folder's children keep whatever comes between; and dropped folders
// named like an earlier top of the same transfer.
#include "send_fixture.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "send/landing.h"
#include "send/prompt_window.h"
#include "send/send_pump.h"
#include "send/sender_state.h"
#include "send/send_tally.h"
#include "send/transfer_tops.h"
#include "ui/main_window.h"
#include <algorithm>
#include <cstring>
#include <initializer_list>

using Lines = std::vector<std::string>;

namespace {

// "MKDIR <path>" for every folder of a remote path, outermost first.
Lines MkdirsDown(const std::string& path) {
  Lines lines;
  if (path.empty()) return lines;
  for (size_t at = path.find('\\', 1);; at = path.find('\\', at + 1)) {
    lines.push_back("MKDIR " + path.substr(0, at));
    if (at == std::string::npos) break;
  }
  return lines;
}

std::string Parent(const std::string& path) { return path.substr(0, path.rfind('\\')); }

// The lines with their fields dropped: MKDIR and CREATE keep only their path.
Lines Paths(const Lines& lines) {
  Lines out;
  for (const std::string& line : lines) {
    const std::string word = line.substr(0, line.find(' '));
    out.push_back(word == "DIR" ? line : word + " " + line.substr(line.find('\\')));
  }
  return out;
}

Lines Sorted(Lines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

void SetFolderWriteTime(const std::string& folder, const FILETIME& time) {
  HANDLE handle = CreateFileA(folder.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  SetFileTime(handle, nullptr, nullptr, &time);
  CloseHandle(handle);
}

}  // namespace

class SendLandingTest : public SendFixture {
 protected:
  void SetUp() override {
    SendFixture::SetUp();
    below = scratch.substr(2, scratch.size() - 3);
  }
  // Sends every entry of the SendList, each file up to the CREATE that follows a "folder
  // missing" answer, and returns the lines without their fields.
  Lines SendAll() {
    Lines lines;
    for (int turn = 0; turn < 40 && !ListEntries().empty(); ++turn) {
      SendPump();
      if (App.SendState == AwaitDirReply) {
        Sender.DirReply = 2;
        SendPump();
        CloseSendFile();
        FinishEntry();
      }
      for (const std::string& line : Paths(TakeLines())) lines.push_back(line);
    }
    return lines;
  }
  // one\Projects (a.txt) is sent, then two\projects (b.txt), whose name differs in case only,
  // is taken under the item-top form: the prompt asks about it.
  // A choice made for all files before answers in its place.
  void TakeToFolderPrompt(int applyToAll = 0) {
    StartOver();
    TransferTopsForget();
    App.ApplyToAllChoice = applyToAll;
    LandingFormSet(LandingItemTop);
    QueueEntry(Path("one\\Projects"));
    QueueEntry(Path("two\\projects"));
    SendPump();
    ASSERT_EQ(Paths(TakeLines()), (Lines{"MKDIR \\Projects"}));
    SendPump();
    ASSERT_EQ(App.SendState, AwaitChoice);
  }
  void MakeTwoFoldersNamedAlike() {
    MakeFolder("one");
    MakeFolder("one\\Projects");
    MakeFile("one\\Projects\\a.txt", 1);
    MakeFolder("two");
    MakeFolder("two\\projects");
    MakeFile("two\\projects\\b.txt", 1);
  }

  std::string below;  // the scratch folder below its drive, without its trailing backslash
};

// A dropped folder and a dropped file in both forms, with every folder announced and every
// file's DIR and CREATE; a missing folder is announced from the landing's top down.
TEST_F(SendLandingTest, LandingOfAFolderAndAFileInBothForms) {
  MakeFolder("work");
  MakeFolder("work\\clients");
  MakeFolder("work\\clients\\Projects");
  MakeFile("work\\clients\\Projects\\a.txt", 1);
  MakeFolder("work\\clients\\Projects\\sub");
  MakeFile("work\\clients\\Projects\\sub\\b.txt", 1);
  MakeFile("work\\x.txt", 1);
  struct Case {
    const char* what;
    int form;
    std::string top;   // where the dropped folder lands
    std::string file;  // where the dropped file lands
  };
  const Case cases[] = {
      {"whole folder chain", LandingFullPath, below + "\\work\\clients\\Projects", below + "\\work\\x.txt"},
      {"dropped item as the top", LandingItemTop, "\\Projects", "\\x.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartOver();
    LandingFormSet(c.form);
    QueueEntry(Path("work\\clients\\Projects"));
    QueueEntry(Path("work\\x.txt"));
    SendPump();
    EXPECT_EQ(Paths(TakeLines()), MkdirsDown(c.top));
    Lines expected = MkdirsDown(c.top + "\\sub");
    for (const std::string& file : {c.file, c.top + "\\a.txt", c.top + "\\sub\\b.txt"}) {
      expected.push_back("DIR " + file);
      for (const std::string& line : MkdirsDown(Parent(file))) expected.push_back(line);
      expected.push_back("CREATE " + file);
    }
    EXPECT_EQ(Sorted(SendAll()), Sorted(expected));
  }
}

// Children carry their folder's landing: a change of the form, an entry dropped while a file
// is sent, a folder expanded behind it, the same entry taken again after the connection was
// lost, and "Clear SendList" (which ends the transfer) leave it as it was.
TEST_F(SendLandingTest, LandingChildrenKeepTheirFoldersLandingWhateverComesBetween) {
  MakeTwoFoldersNamedAlike();
  MakeFolder("one\\Projects\\sub");
  MakeFile("one\\Projects\\sub\\c.txt", 1);
  MakeFile("y.txt", 1);
  LandingFormSet(LandingItemTop);
  QueueEntry(Path("one\\Projects"));
  SendPump();
  EXPECT_EQ(Paths(TakeLines()), (Lines{"MKDIR \\Projects"}));
  LandingFormSet(LandingFullPath);
  Lines lines;
  while (App.SendState != AwaitDirReply && !ListEntries().empty()) {
    SendPump();
    for (const std::string& line : Paths(TakeLines())) lines.push_back(line);
  }
  ASSERT_EQ(lines.back(), "DIR \\Projects\\a.txt");
  QueueEntry(Path("y.txt"));
  // The connection is lost and comes back: the entry is taken again, to the same place.
  SenderStateClear();
  App.SendState = SendIdle;
  SendPump();
  EXPECT_EQ(Paths(TakeLines()), (Lines{"DIR \\Projects\\a.txt"}));
  FinishEntry();
  for (const std::string& line : SendAll()) lines.push_back(line);
  // The sub-folder's turn, then its file's, whose folders are missing; then the file dropped
  // last, in the form chosen when it was taken.
  Lines expected = {"DIR \\Projects\\a.txt", "MKDIR \\Projects", "MKDIR \\Projects\\sub",
                    "DIR \\Projects\\sub\\c.txt", "MKDIR \\Projects", "MKDIR \\Projects\\sub",
                    "CREATE \\Projects\\sub\\c.txt", "DIR " + below + "\\y.txt", "CREATE " + below + "\\y.txt"};
  for (const std::string& line : MkdirsDown(below)) expected.push_back(line);
  EXPECT_EQ(Sorted(lines), Sorted(expected));

  // Cleared while a child is sent: the folder named alike dropped then is a new transfer's.
  LandingFormSet(LandingItemTop);
  QueueEntry(Path("one\\Projects"));
  SendPump();
  while (App.SendState != AwaitDirReply) SendPump();
  EXPECT_EQ(Paths(TakeLines()).back().rfind("DIR \\Projects\\", 0), 0u);
  SendMessageA(App.MainWindow, WM_COMMAND, MAKEWPARAM(40011, 1), 0);
  QueueEntry(Path("two\\projects"));
  FinishEntry();
  EXPECT_EQ(ListEntries(), (Lines{Path("two\\projects")}));
  SendPump();
  EXPECT_EQ(Paths(TakeLines()), (Lines{"MKDIR \\projects"}));
  EXPECT_FALSE(IsWindowVisible(App.ExistingFilePrompt));
}

// What asks about a dropped folder: an earlier top of the same name (letters of either
// case), file or folder, under the item-top form, in the same transfer.
TEST_F(SendLandingTest, LandingFolderIsAskedAboutOnlyForAnEarlierTopOfItsName) {
  MakeFolder("one");
  MakeFile("one\\Projects", 1);  // a file of that name
  MakeFolder("two");
  MakeFolder("two\\Projects");
  MakeFolder("three");
  MakeFolder("three\\PROJECTS");
  MakeFolder("three\\Other");
  struct Case {
    const char* what;
    int form;
    const char* first;
    const char* second;
    bool listEmptiedBetween;
    bool asked;
  };
  const Case cases[] = {
      {"a folder after a folder", LandingItemTop, "two\\Projects", "three\\PROJECTS", false, true},
      {"a folder after a file", LandingItemTop, "one\\Projects", "two\\Projects", false, true},
      {"another name", LandingItemTop, "two\\Projects", "three\\Other", false, false},
      {"the whole chain keeps them apart", LandingFullPath, "two\\Projects", "three\\PROJECTS", false, false},
      {"the list ran empty between", LandingItemTop, "two\\Projects", "three\\PROJECTS", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartOver();
    ShowWindow(App.ExistingFilePrompt, SW_HIDE);
    SendPump();  // finds the list empty: a new transfer
    LandingFormSet(c.form);
    QueueEntry(Path(c.first));
    if (!c.listEmptiedBetween) QueueEntry(Path(c.second));
    SendPump();
    if (App.SendState == AwaitDirReply) FinishEntry();
    if (c.listEmptiedBetween) {
      SendPump();
      QueueEntry(Path(c.second));
    }
    TakeLines();
    SendPump();
    EXPECT_EQ(IsWindowVisible(App.ExistingFilePrompt) != 0, c.asked);
    EXPECT_EQ(App.SendState, c.asked ? AwaitChoice : SendIdle);
    EXPECT_EQ(TakeLines().empty(), c.asked);
  }
}

TEST_F(SendLandingTest, LandingFolderPromptShowsTheFolderAndEachChoiceActs) {
  MakeTwoFoldersNamedAlike();
  SetFolderWriteTime(Path("two\\projects"), LocalTimeToUtc(2023, 4, 5, 6, 7, 8));
  TakeToFolderPrompt();
  EXPECT_TRUE(IsWindowVisible(App.ExistingFilePrompt));
  EXPECT_EQ(ControlText(Prompt.NameBox), "projects");
  EXPECT_EQ(ControlText(Prompt.Details),
            "Local Folder:\n          2023/04/05  06:07:08      \n"
            "An item of this name was sent\nearlier in this transfer.");
  for (HWND button : Prompt.Choice) EXPECT_EQ(SendMessageA(button, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(Prompt.AllFilesBox, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_TRUE(IsWindowEnabled(Prompt.AllFilesBox));
  EXPECT_TRUE(TakeLines().empty());

  struct Case {
    const char* what;
    int index;       // the choice clicked; -1: a choice for all files made before; -2: cancelled
    bool allFiles;
    Lines lines;
    bool merged;     // the folder's child is listed
    int applyToAll;
    const char* logged;
  };
  const Case cases[] = {
      {"if later: merged", 0, false, {"MKDIR \\projects"}, true, 0, nullptr},
      {"overwrite for all: merged", 1, true, {"MKDIR \\projects"}, true, Overwrite, nullptr},
      {"don't transmit: skipped", 3, false, {}, false, 0, "Transmission skipped. "},
      {"skip chosen for all files before", -1, false, {}, false, DontTransmit, "Transmission skipped. "},
      {"cancelled while asked", -2, false, {}, false, 0, "Transmission cancelled. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(&Log, 0, sizeof Log);
    TakeToFolderPrompt(c.index == -1 ? c.applyToAll : 0);
    EXPECT_EQ(IsWindowVisible(App.ExistingFilePrompt) != 0, c.index != -1);
    if (c.index >= 0) {
      Choose(c.index, c.allFiles);
    } else if (c.index == -2) {
      SendMessageA(App.MainWindow, WM_COMMAND, MAKEWPARAM(40022, 1), 0);
    }
    SendPump();
    EXPECT_FALSE(IsWindowVisible(App.ExistingFilePrompt));
    EXPECT_EQ(App.SendState, SendIdle);
    EXPECT_EQ(Paths(TakeLines()), c.lines);
    Lines entries = {Path("one\\Projects\\a.txt")};
    if (c.merged) entries.push_back(Path("two\\projects\\b.txt"));
    EXPECT_EQ(ListEntries(), entries);
    EXPECT_EQ(App.ApplyToAllChoice, c.applyToAll);
    EXPECT_EQ(LogText(), c.logged ? c.logged + Path("two\\projects\\") + "\r\n" : "");
    EXPECT_EQ(Log.ErrorCount, 0);
    // A folder left out is not a file that failed.
    EXPECT_EQ(SendTallyFailed(), 0u);
  }
}

// A renamed folder lands below its new name, and so do its children; a new name an earlier
// top has brings the prompt back, one the receiver would refuse the rename box.
TEST_F(SendLandingTest, LandingRenamedFolderAndItsChildrenGoBelowTheNewName) {
  MakeTwoFoldersNamedAlike();
  MakeFolder("two\\projects\\deep");
  MakeFile("two\\projects\\deep\\d.txt", 1);
  MakeFolder("three");
  MakeFolder("three\\projects 2");
  TakeToFolderPrompt();
  Choose(2, false);
  SendPump();
  ASSERT_EQ(App.SendState, AwaitNewName);
  EXPECT_TRUE(IsWindowVisible(App.RenameBox));
  EXPECT_EQ(ControlText(App.RenameBox), "Please input new folder name.");
  EXPECT_EQ(ControlText(Rename.Edit), "projects");

  TypeNewName("PROJECTS");
  SendPump();
  EXPECT_EQ(App.SendState, AwaitChoice);
  EXPECT_EQ(ControlText(Prompt.NameBox), "PROJECTS");
  Choose(2, false);
  SendPump();
  TypeNewName("CON");
  SendPump();
  EXPECT_EQ(App.SendState, AwaitNewName);
  EXPECT_TRUE(TakeLines().empty());

  const uint32_t renamed = SendTally.renamed;
  TypeNewName(" Projects 2 ");
  SendPump();
  EXPECT_EQ(Paths(TakeLines()), (Lines{"MKDIR \\Projects 2"}));
  EXPECT_EQ(SendTally.renamed, renamed + 1);
  // The new name counts as a top of the transfer.
  QueueEntry(Path("three\\projects 2"));
  Lines lines = SendAll();
  EXPECT_EQ(App.SendState, AwaitChoice);
  EXPECT_EQ(ControlText(Prompt.NameBox), "projects 2");
  Choose(3, false);
  for (const std::string& line : SendAll()) lines.push_back(line);
  const Lines expected = {"DIR \\Projects\\a.txt", "MKDIR \\Projects", "CREATE \\Projects\\a.txt",
                          "DIR \\Projects 2\\b.txt", "MKDIR \\Projects 2", "CREATE \\Projects 2\\b.txt",
                          "MKDIR \\Projects 2", "MKDIR \\Projects 2\\deep",
                          "DIR \\Projects 2\\deep\\d.txt", "MKDIR \\Projects 2", "MKDIR \\Projects 2\\deep",
                          "CREATE \\Projects 2\\deep\\d.txt"};
  EXPECT_EQ(Sorted(lines), Sorted(expected));
  EXPECT_TRUE(ListEntries().empty());
}

TEST_F(SendLandingTest, LandingFolderPromptJapanese) {
  if (GetACP() != 932) GTEST_SKIP() << "needs the Japanese code page";
  MakeTwoFoldersNamedAlike();
  SetFolderWriteTime(Path("two\\projects"), LocalTimeToUtc(2023, 4, 5, 6, 7, 8));
  App.Language = LanguageJapanese;
  TakeToFolderPrompt();
  EXPECT_EQ(ControlText(Prompt.Details),
            "送信元のフォルダ：\n          2023/04/05  06:07:08      \n"
            "同じ名前の項目をこの転送で\n先に送信しました。");
  Choose(2, false);
  SendPump();
  EXPECT_EQ(ControlText(App.RenameBox), "新しいフォルダ名を入力してください。");
  App.Language = LanguageEnglish;
}
