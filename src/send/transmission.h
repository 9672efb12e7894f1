// The transmission steps of the sender: verification and resume, the data, completion and
// abort (SendState Verifying to AwaitAbortDone).
#pragma once

void BeginVerification();
void VerificationStep();
void AwaitCreateReplyStep();
void SendingDataStep();
void AwaitCloseStep();
void AwaitAbortDoneStep();
