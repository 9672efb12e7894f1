// Pausing the sender: it finishes the entry it is on, then takes no entry until resumed.
// The pause is the user's: it outlasts the end of a connection.
#pragma once

bool SendPaused();
void SendPauseSet(bool paused);
// The SendingLine says that the sender is paused, unless it says so already.
void SendPausedLineShow();
