// Cancelling the file being sent, at the user's word: the sender's next step gives the entry
// up where it stands (with the abort handshake once its data flows), and the entry leaves
// the SendList with one log line, which is no error.
#pragma once

// Notes the request while a file is under way, from its DIR up to its last byte handed to
// the socket; at any other moment it does nothing.
void SendCancelRequest();
void SendCancelLog();
// Logs the cancellation and finishes the entry.
void SendCancelFinish();
