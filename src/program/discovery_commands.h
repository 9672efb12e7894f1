// The Connect menu's "Visible to other VOKs" and discovery's part in start-up and waiting.
#pragma once

constexpr int CommandVisibleToOthers = 40030;

// Turns the visibility over (kept in VOK$OPTS.TXT); false for any other command.
bool DiscoveryCommand(int command);
// The item's check mark as the option stands.
void DiscoveryMenuItemShow();
