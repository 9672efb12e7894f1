// The sender's state machine: one step per call, from the tick and from MainLoop.
#pragma once
#include <cstdint>

void SendPump();
void SendMkdirLines(const char* path);
void RestoreAccessTime();
void FinishEntry();
// How many entries FinishEntry has finished so far (it wraps around).
uint32_t FinishedEntryCount();
void StartTransmission();
void ShowExistingFilePrompt();
void ApplyChoice();
void ShowRenameBox();
// Closes SendFile if open, marks it invalid and restores its last-access time.
void CloseSendFile();
