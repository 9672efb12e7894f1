// The Connect menu's "Trusted PCs..." and "Accept only trusted PCs".
#pragma once

constexpr int CommandTrustedPcs = 40031;
constexpr int CommandOnlyTrusted = 40032;

// Opens the trusted PCs window or turns the setting over (kept in VOK$OPTS.TXT); false for
// any other command.
bool TrustCommand(int command);
// The setting's check mark as it stands.
void TrustMenuItemShow();
