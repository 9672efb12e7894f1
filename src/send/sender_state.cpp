// The one SenderState record and its reset.
#include "send/sender_state.h"
#include <cstring>

// Holds the one record of the entry being sent, empties it, and fills a record's file details from
// a directory look-up.
SenderStateRecord Sender;

void SenderStateClear() {
  std::memset(&Sender, 0, sizeof Sender);
  // Has to follow the memset, as a zeroed handle is not the no-file mark.
  Sender.SendFile = INVALID_HANDLE_VALUE;
}

void StoreLookedUpFile(SenderStateRecord& file, const WIN32_FIND_DATAA& found) {
  file.LocalSize = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  file.LocalTimes[0] = found.ftCreationTime;
  file.LocalTimes[1] = found.ftLastAccessTime;
  file.LocalTimes[2] = found.ftLastWriteTime;
  // Keeps the read-only, hidden, system and archive bits: 0x821 becomes 0x21.
  file.LocalAttributes = static_cast<uint8_t>(found.dwFileAttributes & 0x27);
}
