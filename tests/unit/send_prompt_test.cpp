// The existing-file prompt and the rename box: what they show, what they answer, and what
// the sender does with each answer.
#include "send_fixture.h"
#include "test_program.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "send/prompt_window.h"
#include "send/send_pump.h"
#include "send/sender_state.h"
#include "ui/main_window.h"
#include <cstring>
#include <initializer_list>

using Lines = std::vector<std::string>;


// The fixture holds no data of its own; the tests share the globals App, Sender, Prompt, Rename
// and Log. Each test answers the prompt through its windows and then calls SendPump, because the
// sender acts on an answer only at its next step.
class SendPromptTest : public SendFixture {
 protected:
  // Leaves the sender in AwaitChoice for x.dat, 2000 bytes long locally, with a receiver that
  // claims to hold a file of the given size and time. It takes two steps: the first asks about the
  // file, the second reads the faked reply and opens the prompt.
  void TakeToPrompt(FILETIME remoteWrite, unsigned long long remoteSize = 30) {
    MakeFile("x.dat", 2000);
    HANDLE file = CreateFileA(Path("x.dat").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    // The half second matters: the remote times in the choices test lie around 06:07:08.500 to
    // show how fractions are treated.
    FILETIME write = LocalTimeToUtc(2023, 4, 5, 6, 7, 8, 500);
    SetFileTime(file, nullptr, nullptr, &write);
    CloseHandle(file);
    // After the time: Wine 10 drops the attributes of a file whose times alone are set.
    SetFileAttributesA(Path("x.dat").c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
    QueueEntry(Path("x.dat"));
    SendPump();
    // Takes the DIR line away, so that a later TakeLines returns only what followed the answer.
    TakeLines();
    // 0x07 is read-only, hidden and system, which the prompt shows as SHR.
    AnswerExists(remoteSize, remoteWrite, 0x07);
    SendPump();
    ASSERT_EQ(App.SendState, AwaitChoice);
  }
};

TEST_F(SendPromptTest, PromptShowsBothFilesAndStartsUnanswered) {
  TakeToPrompt(LocalTimeToUtc(2021, 12, 31, 23, 59, 58), 12345);
  EXPECT_TRUE(IsWindowVisible(App.ExistingFilePrompt));
  EXPECT_EQ(ControlText(Prompt.NameBox), "x.dat");
  // The attributes stand in four fixed columns, A S H R, with a blank for each one not set:
  // archive and hidden give "A H ", 0x07 gives " SHR". The local time is shown without its
  // fraction, 08.500 as 08.
  EXPECT_EQ(ControlText(Prompt.Details),
            std::string("Local File:") + std::string(16, ' ') + "2000 Byte\n"
            "          2023/04/05  06:07:08  A H \n"
            "Remote File:" + std::string(14, ' ') + "12345 Byte\n"
            "          2021/12/31  23:59:58   SHR");
  // Zero stands for no answer yet, so no button may be preselected.
  EXPECT_EQ(App.PromptChoice, 0);
  for (HWND button : Prompt.Choice)
    EXPECT_EQ(SendMessageA(button, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(Prompt.AllFilesBox, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_TRUE(IsWindowEnabled(Prompt.AllFilesBox));

  // OK without a choice leaves the sender waiting.
  SendMessageA(App.ExistingFilePrompt, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
               reinterpret_cast<LPARAM>(Prompt.OkButton));
  SendPump();
  EXPECT_EQ(App.PromptChoice, 0);
  EXPECT_EQ(App.SendState, AwaitChoice);
  EXPECT_TRUE(IsWindowVisible(App.ExistingFilePrompt));
  SetFileAttributesA(Path("x.dat").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(SendPromptTest, PromptChoicesAndWhatTheSenderDoes) {
  struct Case {
    const char* what;
    int index;
    bool allFiles;
    bool allFilesEnabled;
    FILETIME remoteWrite;
    // One bit per button, 1 shifted by the index, plus 0x80 when the answer is for all files:
    // index 1 for all gives 0x02 + 0x80 = 0x82, index 3 for all gives 0x88. With the box disabled
    // its tick does not count, and index 1 gives plain 0x02.
    int expectedChoice;
    int expectedState;
    int expectedApplyToAll;
  };
  // Only whole seconds are compared. Against the local 08.500, a remote 08.100 is 400 ms older yet
  // falls in the same second, so "later" skips the file; 07.900 is 600 ms older but in the second
  // before, so the file is sent.
  const FILETIME sameSecond = LocalTimeToUtc(2023, 4, 5, 6, 7, 8, 100);
  const FILETIME earlier = LocalTimeToUtc(2023, 4, 5, 6, 7, 7, 900);
  const Case cases[] = {
      {"later, same second", 0, false, true, sameSecond, 0x01, SendIdle, 0},
      {"later, a second before", 0, false, true, earlier, 0x01, AwaitCreateReply, 0},
      {"overwrite for all", 1, true, true, sameSecond, 0x82, AwaitCreateReply, Overwrite},
      {"rename", 2, false, true, sameSecond, 0x04, AwaitNewName, 0},
      {"skip for all", 3, true, true, sameSecond, 0x88, SendIdle, DontTransmit},
      {"all files box disabled", 1, true, false, sameSecond, 0x02, AwaitCreateReply, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A case may stop in the middle of a file, waiting for a CREATE reply or a new name. The open
    // file, the sender's state, the list and above all the answer kept for all files must not
    // carry over into the next case.
    CloseSendFile();
    SenderStateClear();
    App.SendState = SendIdle;
    App.ApplyToAllChoice = 0;
    SendMessageA(Main.SendListBox, LB_RESETCONTENT, 0, 0);
    ShowWindow(App.RenameBox, SW_HIDE);
    TakeToPrompt(c.remoteWrite);
    // Set once the prompt is open and before the choice is made, so that Choose meets the box in
    // this state.
    EnableWindow(Prompt.AllFilesBox, c.allFilesEnabled);
    Choose(c.index, c.allFiles);
    EXPECT_EQ(App.PromptChoice, c.expectedChoice);
    SendPump();
    EXPECT_FALSE(IsWindowVisible(App.ExistingFilePrompt));
    EXPECT_EQ(App.SendState, c.expectedState);
    EXPECT_EQ(App.ApplyToAllChoice, c.expectedApplyToAll);
    Lines lines = TakeLines();
    // Compares two truth values, so a CREATE sent after a skip or a rename fails as surely as one
    // missing after an overwrite.
    EXPECT_EQ(!lines.empty() && lines[0].rfind("CREATE ", 0) == 0,
              c.expectedState == AwaitCreateReply);
    // A skipped file leaves the list with a line of its own, which is no error.
    if (c.expectedState == SendIdle) {
      EXPECT_TRUE(ListEntries().empty());
      EXPECT_EQ(LogText(), "Transmission skipped. " + Path("x.dat") + "\r\n");
      EXPECT_EQ(Log.ErrorCount, 0);
    }
    // The log is compared as a whole, so a line left from this case would fail the next skip.
    std::memset(&Log, 0, sizeof Log);
  }
  ShowWindow(App.RenameBox, SW_HIDE);
  SetFileAttributesA(Path("x.dat").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(SendPromptTest, RenameNewNameRules) {
  const FILETIME remote = LocalTimeToUtc(2020, 1, 1, 0, 0, 0);
  TakeToPrompt(remote);
  Choose(2, false);
  SendPump();
  ASSERT_EQ(App.SendState, AwaitNewName);
  EXPECT_TRUE(IsWindowVisible(App.RenameBox));
  EXPECT_EQ(ControlText(App.RenameBox), "Please input new filename.");
  EXPECT_EQ(ControlText(Rename.Edit), "x.dat");

  SendPump();  // the box is still open
  EXPECT_EQ(App.SendState, AwaitNewName);

  // A forbidden character, or a name the receiver would refuse, brings the box back with the
  // previous name.
  for (const char* bad : {"a:b", "a\\b", "a/b", "a,b", "a;b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b",
                          ".", "..", "CON", "nul.txt", "com1", ". .", "CONOUT$", "conin$.txt"}) {
    SCOPED_TRACE(bad);
    // Device names are refused in either letter case and with an extension, as nul.txt shows, and
    // so are names made only of dots and blanks.
    TypeNewName(bad);
    SendPump();
    EXPECT_EQ(App.SendState, AwaitNewName);
    EXPECT_TRUE(IsWindowVisible(App.RenameBox));
    EXPECT_EQ(ControlText(Rename.Edit), "x.dat");
  }
  // None of the refused names reached the receiver as a DIR line.
  EXPECT_TRUE(TakeLines().empty());

  // Blanks only bring the prompt back.
  TypeNewName("   ");
  SendPump();
  EXPECT_EQ(App.SendState, AwaitChoice);
  EXPECT_TRUE(IsWindowVisible(App.ExistingFilePrompt));

  // A good name is trimmed and asked about; an existing one leads to the prompt again, and
  // the completion line names it.
  Choose(2, false);
  SendPump();
  TypeNewName("  new name.dat ");
  SendPump();
  // Drops the drive letter and colon in front and the closing backslash: "C:\t\s\" has 7
  // characters, and the 4 from index 2 are "\t\s".
  std::string below = scratch.substr(2, scratch.size() - 3);
  EXPECT_EQ(TakeLines(), (Lines{"DIR " + below + "\\new name.dat"}));
  EXPECT_EQ(App.SendState, AwaitDirReply);
  AnswerExists(30, remote, 0);
  SendPump();
  EXPECT_EQ(App.SendState, AwaitChoice);
  Choose(1, false);
  SendPump();
  EXPECT_EQ(App.SendState, AwaitCreateReply);
  EXPECT_EQ(std::string(Sender.RenameSuffix), " (new name.dat)");
  Lines lines = TakeLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(below + "\\new name.dat"), std::string::npos);
  SetFileAttributesA(Path("x.dat").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(SendPromptTest, RenameBoxKeysAndCancel) {
  ShowWindow(App.RenameBox, SW_SHOW);
  // Builds the message as Windows does for an accelerator: 1 in the high word and no control
  // handle.
  auto key = [](WORD command) {
    SendMessageA(App.RenameBox, WM_COMMAND, MAKEWPARAM(command, 1), 0);
  };
  SetFocus(Rename.Edit);
  // 40009 moves the focus forward through field, OK and Cancel, 40010 backward; three steps either
  // way close the circle.
  key(40009);
  EXPECT_EQ(GetFocus(), Rename.OkButton);
  key(40009);
  EXPECT_EQ(GetFocus(), Rename.CancelButton);
  key(40009);
  EXPECT_EQ(GetFocus(), Rename.Edit);
  key(40010);
  EXPECT_EQ(GetFocus(), Rename.CancelButton);
  key(40010);
  EXPECT_EQ(GetFocus(), Rename.OkButton);
  key(40010);
  EXPECT_EQ(GetFocus(), Rename.Edit);

  // The box is hidden after accepting and cancelling alike; what differs is the field, kept by the
  // one and emptied by the other.
  struct Case { const char* what; bool focusCancel; WORD command; const char* left; };
  const Case cases[] = {
      {"Enter in the field accepts", false, 40007, "kept"},
      {"Enter on Cancel cancels", true, 40007, ""},
      {"Esc cancels", false, 40008, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowWindow(App.RenameBox, SW_SHOW);
    SetWindowTextA(Rename.Edit, "kept");
    // The focus decides what 40007 means, so it has to be set before the key is sent.
    SetFocus(c.focusCancel ? Rename.CancelButton : Rename.Edit);
    key(c.command);
    EXPECT_FALSE(IsWindowVisible(App.RenameBox));
    EXPECT_EQ(ControlText(Rename.Edit), c.left);
  }
  ShowWindow(App.RenameBox, SW_SHOW);
  SetWindowTextA(Rename.Edit, "kept");
  // The click carries 0 as its control id, so the box can tell its buttons apart only by the
  // window handle.
  SendMessageA(App.RenameBox, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
               reinterpret_cast<LPARAM>(Rename.CancelButton));
  EXPECT_FALSE(IsWindowVisible(App.RenameBox));
  EXPECT_EQ(ControlText(Rename.Edit), "");
}

// Reads through the wide call, since the narrow one would replace characters outside the code
// page. Text beyond 1023 characters is cut.
static std::wstring WideText(HWND control) {
  wchar_t text[1024] = {};
  GetWindowTextW(control, text, 1024);
  return text;
}

// A name the code page cannot write: the prompt shows it as it is, and a new name typed with
// such characters is asked about in UTF-8 of a UTF8 peer, while a peer of the code page's
// form brings the rename box back (it would be told some other name).
TEST_F(SendPromptTest, NamesOutsideTheCodePageInThePromptAndTheRenameBox) {
  // Widens byte by byte, which holds only for a scratch path in ASCII.
  const std::wstring wideScratch(scratch.begin(), scratch.end());
  // Accented Greek beside kanji, so that common code pages fail on one or the other: 932 lacks the
  // accented alpha, 1253 the kanji.
  const std::wstring greek = L"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC \u65E5\u672C.dat";
  HANDLE file = CreateFileW((wideScratch + greek).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  const std::string below = scratch.substr(2, scratch.size() - 3);
  for (int utf8 : {1, 0}) {
    SCOPED_TRACE(utf8);
    App.PeerUtf8 = utf8;
    // Added through the wide message, as a narrow string could not carry this name.
    SendMessageW(Main.SendListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>((wideScratch + greek).c_str()));
    SendPump();
    const std::vector<std::string> asked = TakeLines();
    if (!utf8) {
      // Left out at its turn, with the warning, before any line.
      EXPECT_TRUE(asked.empty());
      EXPECT_NE(LogText().find("has characters this system's code page cannot write"), std::string::npos);
      EXPECT_TRUE(ListEntries().empty());
      break;
    }
    EXPECT_EQ(asked, (Lines{"DIR " + below + "\\\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC "
                                             "\xE6\x97\xA5\xE6\x9C\xAC.dat"}));
    AnswerExists(30, LocalTimeToUtc(2020, 1, 1, 0, 0, 0), 0);
    SendPump();
    ASSERT_EQ(App.SendState, AwaitChoice);
    EXPECT_EQ(WideText(Prompt.NameBox), greek);
    Choose(2, false);
    SendPump();
    EXPECT_EQ(WideText(Rename.Edit), greek);
    // Changed while the box is open, so that one file tries both kinds of peer. The name is
    // refused without a DIR line, and must be typed again below because the box has come back.
    App.PeerUtf8 = 0;
    SetWindowTextW(Rename.Edit, L"\u0391.dat");
    SendMessageA(App.RenameBox, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(Rename.OkButton));
    SendPump();
    EXPECT_EQ(App.SendState, AwaitNewName);
    EXPECT_TRUE(TakeLines().empty());
    App.PeerUtf8 = 1;
    SetWindowTextW(Rename.Edit, L"\u0391.dat");
    SendMessageA(App.RenameBox, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(Rename.OkButton));
    SendPump();
    EXPECT_EQ(TakeLines(), (Lines{"DIR " + below + "\\\xCE\x91.dat"}));
    // Sent under the new name; the list keeps the entry until it is done.
    AnswerExists(30, LocalTimeToUtc(2020, 1, 1, 0, 0, 0), 0);
    SendPump();
    // Skipping ends the file without a CREATE and frees the list for the second round.
    Choose(3, false);
    SendPump();
    ASSERT_EQ(App.SendState, SendIdle);
    // The skip has logged a line, and the next round searches the log for its warning.
    ResetLogForTests();
  }
  App.PeerUtf8 = 0;
  DeleteFileW((wideScratch + greek).c_str());
}
