// The entry asked about ahead and its answer. Only files inside a dropped folder are asked
// about ahead (entries whose landing their folder handed them): a dropped item's own landing
// and top name are settled only when it is taken.
#include "send/dir_ahead.h"
#include "send/landing.h"
#include "send/send_lines.h"
#include "send/send_pause.h"
#include "send/sender_state.h"
#include "ground/app_state.h"
#include "ground/entry_lookup.h"
#include "ground/name_forms.h"
#include "protocol/wire_names.h"
#include "ui/list_entry_text.h"
#include "ui/main_window.h"
#include "ui/send_list_box.h"
#include <cstdio>
#include <cstring>

enum AheadStateValue : int { NoneAhead = 0, AskedAhead = 1, AnsweredAhead = 2 };

struct DirAheadRecord {
  int state;
  bool stale;            // asked about an entry that was not the next one taken after all
  char localPath[1024];
  char remoteFolder[1024];
  char remoteName[1024];
  DirAnswer answer;
};
static DirAheadRecord Ahead;

static void StoreInSlots(const DirAnswer& answer) {
  if (answer.reply == 1) {
    Sender.RemoteWriteTime = answer.remoteWriteTime;
    Sender.RemoteSize = answer.remoteSize;
    Sender.RemoteAttributes = answer.remoteAttributes;
  }
  Sender.DirReply = answer.reply;
}

void DirAnswerArrived(const DirAnswer& answer) {
  if (Ahead.state != AskedAhead) {
    StoreInSlots(answer);
    return;
  }
  Ahead.answer = answer;
  Ahead.state = Ahead.stale ? NoneAhead : AnsweredAhead;
  Ahead.stale = false;
}

// Names that may reach one file on the receiver under two spellings are never asked ahead:
// the same path in other letters, and short names (which hold a tilde).
static bool SameRemoteFile(const char* folder, const char* name, const SenderStateRecord& file) {
  return lstrcmpiA(folder, file.RemoteFolder) == 0 && lstrcmpiA(name, file.RemoteName) == 0;
}

// The remote folder and name of SendList entry index, when it is a file inside a dropped
// folder that can be sent as it is, and none of the files under way.
static bool NextEntryToAsk(int index, const SenderStateRecord* sentAhead, char* path, size_t pathSize,
                           char* folder, size_t folderSize, char* name, size_t nameSize) {
  const LRESULT data = SendListMessageA(LB_GETITEMDATA, index, 0);
  if (data == LB_ERR) return false;
  const uint32_t landing = static_cast<uint32_t>(static_cast<uint64_t>(data) >> 32);
  if (landing == 0 || !ListEntryText(Main.SendListBox, index, path, pathSize)) return false;
  WIN32_FIND_DATAA found;
  if (!LookUpEntry(path, found) || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (!App.PeerLargeFiles && found.nFileSizeHigh != 0) return false;
  if (PathLastBackslash(path) == nullptr) return false;
  char remote[1400];
  LandingRemotePathOf(landing, path, remote, sizeof remote);
  char* remoteLast = PathLastBackslash(remote);
  if (remoteLast == nullptr || std::strchr(remote, '~') != nullptr || !WireTextWritable(remote)) return false;
  std::snprintf(folder, folderSize, "%.*s", static_cast<int>(remoteLast - remote), remote);
  std::snprintf(name, nameSize, "%s", remoteLast + 1);
  return !SameRemoteFile(folder, name, Sender) && !(sentAhead && SameRemoteFile(folder, name, *sentAhead));
}

// The list as it was when the entry to ask about was last looked at: a large file's steps
// come after every message, and the entry is looked at again only when the current entry,
// the file sent ahead or the list changed.
static uint32_t LookedAtFinished = UINT32_MAX;
static LRESULT LookedAtCount = LB_ERR;
static int LookedAtIndex;

// Only a receiver that confirms the answer when the file's CREATE comes is asked ahead (both
// named CONFIRM): the answer is older by the whole of the files before the entry, during
// which a file of that name may appear on the receiving side.
void DirAheadAsk(uint32_t finishedEntries, const SenderStateRecord* sentAhead) {
  if (!App.PeerConfirm || Ahead.state != NoneAhead || SendPaused()) return;
  // With OVERLAP the next entry is asked about as soon as the current one's answer is at
  // hand, before its CREATE: the receiver answers it while the current file's bytes are still
  // arriving, in time for the next file to go ahead of the current file's CLOSE.
  const bool answered = App.PeerOverlap && App.SendState == AwaitDirReply && Sender.DirReply == 0;
  if (App.SendState != SendingData && App.SendState != AwaitClose && !answered) return;
  const int index = sentAhead ? 2 : 1;
  const LRESULT count = SendListMessageA(LB_GETCOUNT, 0, 0);
  if (finishedEntries == LookedAtFinished && count == LookedAtCount && index == LookedAtIndex) return;
  LookedAtFinished = finishedEntries;
  LookedAtCount = count;
  LookedAtIndex = index;
  if (!NextEntryToAsk(index, sentAhead, Ahead.localPath, sizeof Ahead.localPath, Ahead.remoteFolder,
                      sizeof Ahead.remoteFolder, Ahead.remoteName, sizeof Ahead.remoteName))
    return;
  Ahead.state = AskedAhead;
  Ahead.stale = false;
  QueueDirLineFor(Ahead.remoteFolder, Ahead.remoteName);
}

bool DirAheadTake() {
  Sender.AnsweredAhead = 0;
  if (Ahead.state == NoneAhead) return false;
  const bool same = std::strcmp(Ahead.localPath, Sender.LocalPath) == 0 &&
                    std::strcmp(Ahead.remoteFolder, Sender.RemoteFolder) == 0 &&
                    std::strcmp(Ahead.remoteName, Sender.RemoteName) == 0;
  if (!same) {
    // The answer of an ask still under way is taken when it comes, and dropped.
    if (Ahead.state == AskedAhead)
      Ahead.stale = true;
    else
      Ahead.state = NoneAhead;
    return false;
  }
  if (Ahead.state == AnsweredAhead)
    StoreInSlots(Ahead.answer);
  else
    Sender.DirReply = -1;   // the answer still to come goes to the reply slots
  Ahead.state = NoneAhead;
  Sender.AnsweredAhead = 1;
  return true;
}

bool DirAheadAnsweredAbsent(SenderStateRecord& file) {
  static_assert(sizeof file.LocalPath == sizeof Ahead.localPath &&
                sizeof file.RemoteFolder == sizeof Ahead.remoteFolder &&
                sizeof file.RemoteName == sizeof Ahead.remoteName);
  if (Ahead.state != AnsweredAhead || Ahead.answer.reply != 0) return false;
  std::memcpy(file.LocalPath, Ahead.localPath, sizeof file.LocalPath);
  std::memcpy(file.RemoteFolder, Ahead.remoteFolder, sizeof file.RemoteFolder);
  std::memcpy(file.RemoteName, Ahead.remoteName, sizeof file.RemoteName);
  return true;
}

void DirAheadUsed() { Ahead.state = NoneAhead; }

void DirAheadForget() {
  Ahead = DirAheadRecord{};
  LookedAtFinished = UINT32_MAX;
  LookedAtCount = LB_ERR;
}
