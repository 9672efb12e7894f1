// The transmission steps of the sender: verification and resume, the data, completion and
// abort (SendState Verifying to AwaitAbortDone).
#pragma once
#include <cstdint>

void BeginVerification();
void VerificationStep();
void AwaitCreateReplyStep();
void SendingDataStep();
void AwaitCloseStep();
void AwaitAbortDoneStep();
// The sending worker's reports, on the window thread.
void SendWorkerProgressed();
void SendWorkerFinished(int outcome, uint32_t error);
