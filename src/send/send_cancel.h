// Cancelling the file being sent, at the user's word: the sender's next step gives the entry
// up where it stands (with the abort handshake once its data flows), and the entry leaves
// the SendList with one log line, which is no error.
#pragma once

// Notes the request while a file is under way, from its DIR up to its last byte handed to
// the socket; for a file complete on the wire it says that nothing is left to cancel, and at
// any other moment it does nothing.
void SendCancelRequest();
// The request came too late: the file is complete on the wire. Logs so and forgets it.
void SendCancelTooLate();
void SendCancelLog();
// Between two VOKs that agreed on CANCEL: the line that goes right before the cancelled
// file's ABORT AT, telling the receiver that the abort is the user's choice.
void SendCancelTell();
// Logs the cancellation and finishes the entry.
void SendCancelFinish();
