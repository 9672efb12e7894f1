// The receiver's digest of VERIFY: its partial file's first bytes, hashed off the window
// thread (digest/digest_job.h); its end is the VERIFY2 reply.
#pragma once

// Starts the digest of Receiver.ReceiveFile's first VerifyLength bytes (ReceiverVerifyPending
// is set); one that cannot start is answered at once as a failed read, VERIFY2 1.
void ReceiverDigestStart();
