// What happens when the receiver already has a file of that name: the resume-candidate
// rule, the existing-file prompt's choices, and the rename box's new name; the same for a
// dropped folder named like an earlier top of the transfer.
#include "ui/main_window.h"
#include "send/send_pump.h"
#include "send/send_steps.h"
#include "send/send_lines.h"
#include "send/prompt_window.h"
#include "send/sender_state.h"
#include "send/send_tally.h"
#include "send/landing.h"
#include "send/send_cancel.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ground/text_scan.h"
#include "ground/name_rules.h"
#include "ground/name_forms.h"
#include "protocol/wire_names.h"
#include "ui/counters.h"
#include <cstdio>
#include <cstring>

static bool IsResumeCandidate() {
  return Sender.LocalSize > Sender.RemoteSize && Sender.RemoteSize > 1024 &&
         CompareFileTime(&Sender.RemoteWriteTime, &App.PeerBaseTime) == 0;
}

void DirReplyStep() {
  if (Sender.DirReply != -1 && Sender.CancelRequested) {
    SendCancelFinish();
    return;
  }
  switch (Sender.DirReply) {
    case -1:
      return;
    case 1:
      // What the receiver's file was while earlier files went decides nothing: it may have
      // gone or changed since. The entry is asked about again, as in its own turn.
      if (Sender.AnsweredAhead) {
        DirAskAgain();
        return;
      }
      if (IsResumeCandidate()) {
        Sender.DirReply = 3;
        StartTransmission();
      } else if (App.ApplyToAllChoice != 0) {
        App.PromptChoice = App.ApplyToAllChoice;
        ApplyChoice();
      } else {
        ShowExistingFilePrompt();
      }
      return;
    case 2:
      SendMkdirLines(Sender.LocalPath);
      StartTransmission();
      return;
    default:
      StartTransmission();
      return;
  }
}

// A last-write time in local time with its milliseconds dropped, so that times are
// compared by whole seconds.
static FILETIME WholeLocalSeconds(const FILETIME& utc) {
  FILETIME local{}, result{};
  SYSTEMTIME time{};
  FileTimeToLocalFileTime(&utc, &local);
  FileTimeToSystemTime(&local, &time);
  time.wMilliseconds = 0;
  SystemTimeToFileTime(&time, &result);
  return result;
}

// The receiver keeps its file: the entry is done, skipped.
static void SkipEntry() {
  AppendLog(FormatText("%s %s", Text("Transmission skipped.", "送信をスキップしました。"), ShownName(Sender.LocalPath)));
  SendTallySkipped();
  FinishEntry();
}

static void TransmitIfLocalIsLater() {
  FILETIME local = WholeLocalSeconds(Sender.LocalTimes[2]);
  FILETIME remote = WholeLocalSeconds(Sender.RemoteWriteTime);
  if (CompareFileTime(&local, &remote) == 1)
    StartTransmission();
  else
    SkipEntry();
}

void ApplyChoice() {
  ShowWindow(App.ExistingFilePrompt, SW_HIDE);
  int choice = App.PromptChoice;
  if (choice == (ApplyToAllFlag | TransmitIfLater) || choice == (ApplyToAllFlag | Overwrite) ||
      choice == (ApplyToAllFlag | RenameFile) || choice == (ApplyToAllFlag | DontTransmit)) {
    choice &= ~ApplyToAllFlag;
    App.ApplyToAllChoice = choice;
  }
  // A folder has nothing to compare: "if later", like "overwrite", sends it into the
  // earlier one, as the user chose.
  switch (choice) {
    case TransmitIfLater:
      if (Sender.FolderPrompt)
        AcceptFolderEntry();
      else
        TransmitIfLocalIsLater();
      return;
    case RenameFile:
      ShowRenameBox();
      return;
    case DontTransmit:
      SkipEntry();
      return;
    default:
      if (Sender.FolderPrompt)
        AcceptFolderEntry();
      else
        StartTransmission();
      return;
  }
}

// Cancelled while asking, the entry goes as if not to be transmitted.
void ChoiceStep() {
  if (Sender.CancelRequested) {
    ShowWindow(App.ExistingFilePrompt, SW_HIDE);
    SendCancelFinish();
    return;
  }
  if (App.PromptChoice != 0) ApplyChoice();
}

void ShowRenameBox() {
  SetWindowTextA(App.RenameBox, Sender.FolderPrompt
                                    ? Text("Please input new folder name.", "新しいフォルダ名を入力してください。")
                                    : Text("Please input new filename.", "新しいファイル名を入力してください。"));
  SetWindowTextW(Rename.Edit, WidePath(Sender.RemoteName).text);
  CentreOverMainWindow(App.RenameBox);
  SetFocus(Rename.Edit);
  App.SendState = AwaitNewName;
}

// The folder goes below its new name, unless an earlier top has that name too.
static void FolderNewName(const char* name) {
  // Longer than any name Windows gives a folder.
  if (std::strlen(name) >= 512) {
    ShowRenameBox();
    return;
  }
  std::snprintf(Sender.RemoteName, sizeof Sender.RemoteName, "%s", name);
  if (LandingTopTaken(name)) {
    ShowExistingFilePrompt();
    return;
  }
  if (!LandingTopRename(name)) {
    AppendLog(FormatText("%s %s", Text("Error: Too many folders renamed in this transfer.",
                                       "エラー：この転送で名前を変えたフォルダが多すぎます。"),
                         ShownName(Sender.LocalPath)));
    CountError();
    FinishEntry();
    return;
  }
  AcceptFolderEntry();
}

void NewNameStep() {
  if (Sender.CancelRequested) {
    ShowWindow(App.RenameBox, SW_HIDE);
    SendCancelFinish();
    return;
  }
  if (IsWindowVisible(App.RenameBox)) return;
  // The new name is held as UTF-8, as every name is.
  wchar_t wide[1024];
  wide[0] = 0;
  GetWindowTextW(Rename.Edit, wide, 1023);
  char text[1024];
  if (!Utf8FromWide(wide, -1, text, sizeof text)) text[0] = 0;
  TrimBlanks(text);
  if (text[0] == 0) {
    ShowExistingFilePrompt();
    return;
  }
  // Besides the eleven forbidden characters, a name the receiver must refuse ("." or "..",
  // a device name such as CON) would end the connection; the box comes back for it too.
  if (IsUnusableName(text) || !WireTextWritable(text)) {
    ShowRenameBox();
    return;
  }
  if (Sender.FolderPrompt) {
    FolderNewName(text);
    return;
  }
  std::snprintf(Sender.RemoteName, sizeof Sender.RemoteName, "%s", text);
  Sender.DirReply = -1;
  QueueDirLine();
  App.SendState = AwaitDirReply;
}
