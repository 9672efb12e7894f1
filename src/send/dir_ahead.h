// Asking the receiver about the next SendList entry while the current file is on its way
// (the PIPELINE extension, between two VOKs): its DIR goes out during the file's data, and
// its DIR2 answer waits here until the entry is taken.
#pragma once
#include <windows.h>
#include <cstdint>

// One DIR2 answer: 0, 1 (with the receiver's file's time, size and attributes) or 2.
struct DirAnswer {
  int32_t reply;
  FILETIME remoteWriteTime;
  uint64_t remoteSize;
  uint8_t remoteAttributes;
};

// A DIR2 line arrived: it answers the oldest DIR not yet answered, the one asked ahead or the
// current entry's.
void DirAnswerArrived(const DirAnswer& answer);
// While the current file's data is sent or its CLOSE awaited, with a receiver that named
// CONFIRM: asks about SendList entry 1
// when it is a file that would be asked about when taken, and none is asked ahead yet. The
// count of entries finished so far tells a new current entry from the last one looked at.
// With a file sent ahead of the current one (OVERLAP), the entry behind it is asked about.
struct SenderStateRecord;
void DirAheadAsk(uint32_t finishedEntries, const SenderStateRecord* sentAhead);
// The entry being taken (LocalPath, RemoteFolder and RemoteName set): true when it was asked
// about ahead, its answer then in the reply slots or still to come to them, and the entry
// marked AnsweredAhead; false when its DIR is still to be sent.
bool DirAheadTake();
// OVERLAP: when the answer about the entry asked ahead has come and says the receiver has no
// such entry (DIR2 0), its local path, remote folder and remote name are copied into the
// record and true is returned. DirAheadUsed then tells that the file went on that answer.
bool DirAheadAnsweredAbsent(SenderStateRecord& file);
void DirAheadUsed();
// The connection ended: nothing is asked ahead.
void DirAheadForget();
