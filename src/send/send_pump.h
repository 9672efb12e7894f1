// The sender's state machine: one step per call, from the tick and from MainLoop.
#pragma once
#include <cstdint>
#include "send/send_file.h"
#include "send/list_marks.h"

void SendPump();
// Up to that many steps, one after the other while each can follow the last at once (the
// main loop's way of moving the sender on after a message).
void SendPumpSteps(int most);
void SendMkdirLines(const char* path);
void FinishEntry();
void StartTransmission();
void ShowExistingFilePrompt();
void ApplyChoice();
void ShowRenameBox();
