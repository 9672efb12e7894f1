// The sender's state machine: one step per call, from the tick and from MainLoop.
#pragma once

void SendPump();
void SendMkdirLines(const char* path);
void RestoreAccessTime();
void FinishEntry();
void StartTransmission();
void ShowExistingFilePrompt();
void ApplyChoice();
void ShowRenameBox();
// Closes SendFile if open, marks it invalid and restores its last-access time.
void CloseSendFile();
