// The transmission steps of the sender: verification and resume, the data, completion and
// abort (SendState Verifying to AwaitAbortDone).
#pragma once
#include <cstdint>

void BeginVerification();
void VerificationStep();
void AwaitCreateReplyStep();
// A small file's bytes sent behind its CREATE, between two VOKs that agreed on PIPELINE:
// true when its CREATE went out so (the state is then SendingData).
bool SendDataWithCreate();
void SendingDataStep();
void AwaitCloseStep();
void AwaitAbortDoneStep();
// The sending worker's reports, on the window thread.
void SendWorkerProgressed();
void SendWorkerFinished(int outcome, uint32_t error);
// A worker that had ended by itself when the window thread stopped it, which ends the file's
// sending where it stands: what the worker found is reported.
void SendWorkerEndedBeforeStop(int outcome);
