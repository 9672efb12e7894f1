// The Connect menu's "Trusted PCs..." and "Accept only trusted PCs" (see trust_commands.h).
#include "program/trust_commands.h"
#include "program/send_options.h"
#include "connection/pairing_window.h"
#include "connection/secure_link.h"
#include "ground/app_state.h"

void TrustMenuItemShow() {
  HMENU menu = GetMenu(App.MainWindow);
  if (menu == nullptr) return;
  CheckMenuItem(menu, CommandOnlyTrusted, MF_BYCOMMAND | (SecureLinkOnlyTrusted() ? MF_CHECKED : MF_UNCHECKED));
}

bool TrustCommand(int command) {
  if (command == CommandTrustedPcs) {
    OpenTrustedPcsWindow();
    return true;
  }
  if (command != CommandOnlyTrusted) return false;
  // The setting is asked at each peer's HELLO and proof: the connection under way keeps going.
  SecureLinkOnlyTrustedSet(!SecureLinkOnlyTrusted());
  SendOptionsSave();
  TrustMenuItemShow();
  return true;
}
