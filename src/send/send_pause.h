// Pausing the sender: it finishes the entry it is on, then takes no entry until resumed.
// The pause is the user's: it outlasts the end of a connection.
#pragma once

bool SendPaused();
// fileUnderWay: the name of the file the sender finishes before the pause (the one sent
// ahead, if any), nullptr when none is under way.
void SendPauseSet(bool paused, const char* fileUnderWay);
// The SendingLine says that the sender is paused, unless it says so already.
void SendPausedLineShow();
