// The sender's state machine: one step per call, from the tick and from MainLoop.
#pragma once
#include <cstdint>

void SendPump();
// Up to that many steps, one after the other while each can follow the last at once (the
// main loop's way of moving the sender on after a message).
void SendPumpSteps(int most);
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
