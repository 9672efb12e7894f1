// The Connect menu's "Visible to other VOKs" (see discovery_commands.h).
#include "program/discovery_commands.h"
#include "program/send_options.h"
#include "connection/discovery.h"
#include "ground/app_state.h"

void DiscoveryMenuItemShow() {
  HMENU menu = GetMenu(App.MainWindow);
  if (menu == nullptr) return;
  CheckMenuItem(menu, CommandVisibleToOthers, MF_BYCOMMAND | (DiscoveryVisible() ? MF_CHECKED : MF_UNCHECKED));
}

bool DiscoveryCommand(int command) {
  if (command != CommandVisibleToOthers) return false;
  // Turned on while waiting, it announces at once, as the waiting's start would have.
  DiscoveryVisibleSet(!DiscoveryVisible());
  SendOptionsSave();
  DiscoveryMenuItemShow();
  return true;
}
