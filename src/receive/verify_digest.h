// The digests of VERIFY on both sides: the sender's of its local file, the receiver's of its
// partial file, computed off the window thread (receive/digest_job.h); their ends act on the
// sender's ResumeChoice and display, and on the receiver's VERIFY2 reply.
#pragma once

// Starts the digest of Sender.SendFile's first SendVerifyLength bytes (SenderVerifyPending
// is set); one that cannot start ends at once as a failed read.
void SenderDigestStart();
// Starts the digest of Receiver.ReceiveFile's first VerifyLength bytes (ReceiverVerifyPending
// is set); one that cannot start is answered at once as a failed read, VERIFY2 1.
void ReceiverDigestStart();
