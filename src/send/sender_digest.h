// The sender's digest of VERIFY: its local file's first bytes, hashed off the window thread
// (digest/digest_job.h); its end acts on ResumeChoice and the sending display.
#pragma once

// Starts the digest of Sender.SendFile's first SendVerifyLength bytes (SenderVerifyPending
// is set); one that cannot start ends at once as a failed read.
void SenderDigestStart();
