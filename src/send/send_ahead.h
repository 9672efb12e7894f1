// The OVERLAP extension between two VOKs: the next file's CREATE and bytes sent while the
// current file's CLOSE is awaited, so that the receiver has the next file at hand when the
// current one ends.
#pragma once
#include "send/sender_state.h"

// After a step: while the current file's CLOSE is awaited, sends SendList entry 1 ahead when
// it is a file of 1 to 1,048,576 bytes that the receiver said it has no such entry for (its
// DIR asked ahead), which can be read whole at once. Anything else waits for its turn.
void SendAheadStep();
// The file sent ahead, while the current one is under way; nullptr when there is none.
const SenderStateRecord* SendAheadEntry();
// The current entry is finished: the file sent ahead becomes the current one, waiting for
// its CLOSE. False when none was sent ahead.
bool SendAheadTakeOver();
// Where the receiver's replies about a file go: the current file's until its last reply
// (CLOSE, the failed CREATE2 of a file whose bytes went with its CREATE, ABORT DONE) has
// come, then the file's sent ahead. The receiver answers them in that order.
SenderStateRecord& SenderReplySlots();
// While the current entry waits to be asked about again (its CREATENEW refused): true until
// the file sent ahead of it has had its last reply. Its ABORT REQUEST is answered meanwhile,
// with every byte of it handed over.
bool SendAheadAwaitsLastReply();
// The connection ended: nothing is sent ahead.
void SendAheadForget();
