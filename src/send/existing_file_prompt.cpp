// The existing-file prompt filled with the entry at hand (both files' sizes, times and
// attributes, or a dropped folder's) and shown; the sender then awaits the user's choice.
#include "ui/main_window.h"
#include "send/send_pump.h"
#include "send/prompt_window.h"
#include "send/sender_state.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ground/name_forms.h"
#include <cstdio>

static SYSTEMTIME LocalSystemTime(const FILETIME& utc) {
  FILETIME local{};
  SYSTEMTIME time{};
  if (FileTimeToLocalFileTime(&utc, &local)) FileTimeToSystemTime(&local, &time);
  return time;
}

static char AttributeLetter(uint8_t bits, uint8_t bit, char letter) {
  return (bits & bit) ? letter : ' ';
}

// One line of the comparison: the last-write time in local time and the attribute letters.
static void TimeLine(char (&line)[64], const FILETIME& utc, uint8_t bits) {
  SYSTEMTIME time = LocalSystemTime(utc);
  std::snprintf(line, sizeof line, "          %4d/%02d/%02d  %02d:%02d:%02d  %c%c%c%c", time.wYear,
                time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond,
                AttributeLetter(bits, 0x20, 'A'), AttributeLetter(bits, 0x04, 'S'),
                AttributeLetter(bits, 0x02, 'H'), AttributeLetter(bits, 0x01, 'R'));
}

static void ShowFileDetails() {
  char local[64], remote[64];
  TimeLine(local, Sender.LocalTimes[2], Sender.LocalAttributes);
  TimeLine(remote, Sender.RemoteWriteTime, Sender.RemoteAttributes);
  SetWindowTextA(Prompt.Details,
                 FormatText("%s   %10llu Byte\n%s\n%s   %10llu Byte\n%s",
                            Text("Local File:       ", "送信元のファイル："),
                            static_cast<unsigned long long>(Sender.LocalSize), local,
                            Text("Remote File:      ", "送信先のファイル："),
                            static_cast<unsigned long long>(Sender.RemoteSize), remote));
}

// A folder has no size, and the one it would merge into is no file the receiver reported:
// the local folder's time and attributes, and why it is asked about.
static void ShowFolderDetails() {
  char local[64];
  TimeLine(local, Sender.LocalTimes[2], Sender.LocalAttributes);
  SetWindowTextA(Prompt.Details,
                 FormatText("%s\n%s\n%s", Text("Local Folder:", "送信元のフォルダ："), local,
                            Text("An item of this name was sent\nearlier in this transfer.",
                                 "同じ名前の項目をこの転送で\n先に送信しました。")));
}

void ShowExistingFilePrompt() {
  SetWindowTextW(Prompt.NameBox, WidePath(Sender.RemoteName).text);
  if (Sender.FolderPrompt)
    ShowFolderDetails();
  else
    ShowFileDetails();
  App.PromptChoice = 0;
  for (HWND choice : Prompt.Choice) SendMessageA(choice, BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageA(Prompt.AllFilesBox, BM_SETCHECK, BST_UNCHECKED, 0);
  // After a resume check the choice concerns this file alone.
  EnableWindow(Prompt.AllFilesBox, Sender.SendVerifyLength == 0);
  CentreOverMainWindow(App.ExistingFilePrompt);
  UpdateWindow(App.ExistingFilePrompt);
  SetFocus(App.ExistingFilePrompt);
  App.SendState = AwaitChoice;
}
