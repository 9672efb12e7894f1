// Opening and closing the file being sent, which gives it back the last-access time it had
// when its entry was taken.
#pragma once

struct SenderStateRecord;

void RestoreAccessTime();
// Closes SendFile if open, marks it invalid and restores its last-access time.
void CloseSendFile();
// The same for the SendFile of a file sent ahead (no worker or digest reads it); and the
// opening of a file to send, with the right to set its times where that is granted.
void CloseSendFileOf(SenderStateRecord& file);
bool OpenSendFileOf(SenderStateRecord& file);
