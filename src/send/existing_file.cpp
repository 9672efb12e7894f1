// What happens when the receiver already has a file of that name: the resume-candidate
// rule, the existing-file prompt and its choices, and the rename box's new name.
#include "ui/display_batch.h"
#include "send/send_pump.h"
#include "send/send_steps.h"
#include "send/send_lines.h"
#include "send/prompt_window.h"
#include "send/sender_state.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ground/text_scan.h"
#include "connection/handshake.h"
#include <cstdio>
#include <cstring>

static bool IsResumeCandidate() {
  return Sender.LocalSize > Sender.RemoteSize && Sender.RemoteSize > 1024 &&
         CompareFileTime(&Sender.RemoteWriteTime, &App.PeerBaseTime) == 0;
}

void DirReplyStep() {
  switch (Sender.DirReply) {
    case -1:
      return;
    case 1:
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

static SYSTEMTIME LocalSystemTime(const FILETIME& utc) {
  FILETIME local{};
  SYSTEMTIME time{};
  if (FileTimeToLocalFileTime(&utc, &local)) FileTimeToSystemTime(&local, &time);
  return time;
}

static char AttributeLetter(uint8_t bits, uint8_t bit, char letter) {
  return (bits & bit) ? letter : ' ';
}

void ShowExistingFilePrompt() {
  SYSTEMTIME local = LocalSystemTime(Sender.LocalTimes[2]);
  SYSTEMTIME remote = LocalSystemTime(Sender.RemoteWriteTime);
  uint8_t la = Sender.LocalAttributes, ra = Sender.RemoteAttributes;
  SetWindowTextA(Prompt.NameBox, Sender.RemoteName);
  SetWindowTextA(
      Prompt.Details,
      FormatText("%s   %10llu Byte\n          %4d/%02d/%02d  %02d:%02d:%02d  %c%c%c%c\n"
                 "%s   %10llu Byte\n          %4d/%02d/%02d  %02d:%02d:%02d  %c%c%c%c",
                 Text("Local File:       ", "送信元のファイル："),
                 static_cast<unsigned long long>(Sender.LocalSize), local.wYear, local.wMonth,
                 local.wDay, local.wHour, local.wMinute, local.wSecond,
                 AttributeLetter(la, 0x20, 'A'), AttributeLetter(la, 0x04, 'S'),
                 AttributeLetter(la, 0x02, 'H'), AttributeLetter(la, 0x01, 'R'),
                 Text("Remote File:      ", "送信先のファイル："),
                 static_cast<unsigned long long>(Sender.RemoteSize), remote.wYear, remote.wMonth,
                 remote.wDay, remote.wHour, remote.wMinute, remote.wSecond,
                 AttributeLetter(ra, 0x20, 'A'), AttributeLetter(ra, 0x04, 'S'),
                 AttributeLetter(ra, 0x02, 'H'), AttributeLetter(ra, 0x01, 'R')));
  App.PromptChoice = 0;
  for (HWND choice : Prompt.Choice) SendMessageA(choice, BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageA(Prompt.AllFilesBox, BM_SETCHECK, BST_UNCHECKED, 0);
  // After a resume check the choice concerns this file alone.
  EnableWindow(Prompt.AllFilesBox, Sender.SendVerifyLength == 0);
  DisplayCatchUp();
  ShowWindow(App.ExistingFilePrompt, SW_SHOW);
  UpdateWindow(App.ExistingFilePrompt);
  SetFocus(App.ExistingFilePrompt);
  App.SendState = AwaitChoice;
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

static void TransmitIfLocalIsLater() {
  FILETIME local = WholeLocalSeconds(Sender.LocalTimes[2]);
  FILETIME remote = WholeLocalSeconds(Sender.RemoteWriteTime);
  if (CompareFileTime(&local, &remote) == 1)
    StartTransmission();
  else
    FinishEntry();
}

void ApplyChoice() {
  ShowWindow(App.ExistingFilePrompt, SW_HIDE);
  int choice = App.PromptChoice;
  if (choice == (ApplyToAllFlag | TransmitIfLater) || choice == (ApplyToAllFlag | Overwrite) ||
      choice == (ApplyToAllFlag | RenameFile) || choice == (ApplyToAllFlag | DontTransmit)) {
    choice &= ~ApplyToAllFlag;
    App.ApplyToAllChoice = choice;
  }
  switch (choice) {
    case TransmitIfLater:
      TransmitIfLocalIsLater();
      return;
    case RenameFile:
      ShowRenameBox();
      return;
    case DontTransmit:
      FinishEntry();
      return;
    default:
      StartTransmission();
      return;
  }
}

void ChoiceStep() {
  if (App.PromptChoice != 0) ApplyChoice();
}

void ShowRenameBox() {
  SetWindowTextA(App.RenameBox, Text("Please input new filename.", "新しいファイル名を入力してください。"));
  SetWindowTextA(Rename.Edit, Sender.RemoteName);
  DisplayCatchUp();
  ShowWindow(App.RenameBox, SW_SHOW);
  SetFocus(Rename.Edit);
  App.SendState = AwaitNewName;
}

void NewNameStep() {
  if (IsWindowVisible(App.RenameBox)) return;
  char text[1024];
  text[0] = '\0';
  GetWindowTextA(Rename.Edit, text, 1023);
  TrimBlanks(text);
  if (text[0] == 0) {
    ShowExistingFilePrompt();
    return;
  }
  // Besides the eleven forbidden characters, a name the receiver must refuse ("." or "..",
  // a device name such as CON) would end the connection; the box comes back for it too.
  if (IsUnusableName(text)) {
    ShowRenameBox();
    return;
  }
  std::snprintf(Sender.RemoteName, sizeof Sender.RemoteName, "%s", text);
  Sender.DirReply = -1;
  QueueDirLine();
  App.SendState = AwaitDirReply;
}
