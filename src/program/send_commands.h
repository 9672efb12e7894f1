// The File menu's sending items: where dropped items land, pausing and resuming the sender,
// and cancelling the file being sent.
#pragma once

enum SendCommandValue : int {
  CommandLandingItemTop = 40020,
  CommandPauseSending = 40021,
  CommandCancelFile = 40022,
};

// Carries out a sending command (from the menu or its key); false for any other command.
// "Clear SendList" also ends the transfer here, and is left to the caller.
bool SendingCommand(int command);
// The items' check mark and text as the options stand.
void SendMenuItemsShow();
