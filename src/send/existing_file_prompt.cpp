// The existing-file prompt filled with the entry at hand (both files' sizes, times and
// attributes) and shown; the sender then awaits the user's choice.
#include "ui/main_window.h"
#include "send/send_pump.h"
#include "send/prompt_window.h"
#include "send/sender_state.h"
#include "ground/app_state.h"
#include "ground/log.h"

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
  CentreOverMainWindow(App.ExistingFilePrompt);
  UpdateWindow(App.ExistingFilePrompt);
  SetFocus(App.ExistingFilePrompt);
  App.SendState = AwaitChoice;
}
