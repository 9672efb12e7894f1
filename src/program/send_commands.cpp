// The File menu's sending items (see send_commands.h).
#include "program/send_commands.h"
#include "program/send_options.h"
#include "ground/app_state.h"
#include "send/landing.h"
#include "send/send_cancel.h"
#include "send/send_pause.h"
#include "send/send_ahead.h"
#include "send/sender_state.h"
#include "send/transfer_tops.h"
#include "ui/main_window.h"

void SendMenuItemsShow() {
  HMENU menu = GetMenu(App.MainWindow);
  if (menu == nullptr) return;
  const bool itemTop = LandingForm() == LandingItemTop;
  CheckMenuItem(menu, CommandLandingItemTop, MF_BYCOMMAND | (itemTop ? MF_CHECKED : MF_UNCHECKED));
  // The command is passed twice: first to find the item, then as the ID it keeps afterwards; with
  // another value there, the next look-up by command would miss it.
  ModifyMenuA(menu, CommandPauseSending, MF_BYCOMMAND | MF_STRING, CommandPauseSending,
              SendPaused() ? Text("Resume sending\tCtrl+P", "送信の再開\tCtrl+P")
                           : Text("Pause sending\tCtrl+P", "送信の一時停止\tCtrl+P"));
}

// The file the sender finishes before a pause: the one sent ahead (OVERLAP) goes on too.
static const char* FileUnderWay() {
  if (const SenderStateRecord* ahead = SendAheadEntry()) return ahead->RemoteName;
  if (App.SendState == SendIdle) return nullptr;
  return Sender.RemoteName[0] ? Sender.RemoteName : Sender.LocalPath;
}

bool SendingCommand(int command) {
  switch (command) {
    case CommandLandingItemTop:
      LandingFormSet(LandingForm() == LandingItemTop ? LandingFullPath : LandingItemTop);
      SendOptionsSave();
      SendMenuItemsShow();
      return true;
    case CommandPauseSending:
      SendPauseSet(!SendPaused(), FileUnderWay());
      SendMenuItemsShow();
      return true;
    case CommandCancelFile:
      SendCancelRequest();
      return true;
    case CommandClearSendList:
      // The caller clears the list unless a dialog holds the main window's commands back.
      if (VisibleDialogOfMainWindow() == nullptr) TransferTopsForget();
      return false;
    default:
      return false;
  }
}
