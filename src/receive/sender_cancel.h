// The sender's word that it aborts the open file because its user cancelled it (the CANCEL
// extension between two VOKs): the abort is then reported as the sender's choice, not as an
// error of this side.
#pragma once

// The text of a "CANCEL <path>" line behind its word. Taken only between two VOKs that agreed
// on CANCEL, for the file being received, before its ABORT AT, while nothing of it failed
// here, and for the path its CREATE or RESUME named; any other is ignored and changes nothing.
void HandleSenderCancel(const char* path);
// At the end of an abort: whether the sender said it was its user's cancel, and nothing
// failed here since. Read before the file is closed, which forgets the word.
bool ReceiveAbortIsSendersCancel();
// Logs "The sender cancelled <path>" and counts the file as left out, neither completed nor
// failed; its bytes stay in the partial file, for a resume.
void ReceiveSendersCancelReport();
