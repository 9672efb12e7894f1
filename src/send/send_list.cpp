// The SendList (the main window's list box): taking entry 0, expanding folders into their
// children, announcing folders with MKDIR and removing the finished entry.
#include "send/send_pump.h"
#include "send/dir_ahead.h"
#include "send/send_steps.h"
#include "send/send_lines.h"
#include "send/send_display.h"
#include "send/sender_state.h"
#include "send/send_tally.h"
#include "send/landing.h"
#include "send/send_pause.h"
#include "send/transfer_tops.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "net/socket_endpoint.h"
#include "connection/secure_link.h"
#include "ui/display_batch.h"
#include "ui/main_window.h"
#include <cstdio>
#include "ground/entry_lookup.h"
#include "ground/folders.h"
#include "ground/text_copy.h"
#include "ground/name_forms.h"
#include "protocol/wire_names.h"
#include "ui/counters.h"
#include <cstring>
#include <cwchar>
#include "ui/send_list_box.h"

// Each folder from the landing's start down, in the form the receiver is told.
void SendMkdirLines(const char* path) {
  char work[1024];
  std::snprintf(work, sizeof work, "%s", path);
  char remote[1400];
  char* p = work + LandingLocalStart(work);
  if (*p == '\\') ++p;
  for (; *p; ++p) {
    if (*p != '\\') continue;
    *p = '\0';
    WIN32_FIND_DATAA found;
    if (LookUpEntry(work, found) && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      QueueMkdirLine(static_cast<uint8_t>(found.dwFileAttributes & 0x37),
                     LandingRemotePath(work, remote, sizeof remote));
    *p = '\\';
  }
}

// The entry taken is marked in the list box, so that finishing it removes that entry and
// none other: "Clear SendList" may have emptied the list under the file being sent, and
// entries dropped since then stay queued. Only entry 0 is ever marked (and entry 1, for a
// file sent ahead of it), and entries are only appended behind them, so the marked entry is
// entry 0 or gone by the time it is finished (or entry 1, see FinishedEntryIndex).
// The item data's high half is the entry's landing code (0 for an entry dropped as it is,
// see landing.h), which the mark keeps; the mark is the low half, never 0 there, so no entry
// that was not taken carries it.
static_assert(sizeof(LPARAM) >= 8, "the item data holds the landing code and the mark");
static LRESULT TakenMark;
static LRESULT AheadMark;
static uint32_t TakenCount;

// Marks the entry and returns its landing code.
static uint32_t MarkEntry(int index, LRESULT& mark) {
  const LRESULT data = SendListMessageA(LB_GETITEMDATA, index, 0);
  const uint32_t landing = data == LB_ERR ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(data) >> 32);
  if (++TakenCount == 0) TakenCount = 1;
  mark = static_cast<LRESULT>(static_cast<uint64_t>(landing) << 32 | TakenCount);
  SendListMessageA(LB_SETITEMDATA, index, mark);
  return landing;
}

static uint32_t MarkTakenEntry() { return MarkEntry(0, TakenMark); }

uint32_t MarkEntryAhead() { return MarkEntry(1, AheadMark); }

void TakeEntryAhead() { TakenMark = AheadMark; }

static uint32_t FinishedEntries;

uint32_t FinishedEntryCount() { return FinishedEntries; }

// Where the finished entry is: entry 0, or entry 1 for a file sent ahead while the list was
// cleared and filled again under the entry before it; -1 when it is gone. An empty list
// answers LB_ERR, which is never the mark.
static int FinishedEntryIndex() {
  if (SendListMessageA(LB_GETITEMDATA, 0, 0) == TakenMark) return 0;
  if (App.PeerOverlap && SendListMessageA(LB_GETITEMDATA, 1, 0) == TakenMark) return 1;
  return -1;
}

void FinishEntry() {
  SendDisplayClear();
  ++FinishedEntries;
  SendTallyEntryFinished();
  const int index = FinishedEntryIndex();
  if (index >= 0) {
    SendListChangesBegin();
    // The list emptied ends the transfer.
    if (SendListMessageA(LB_DELETESTRING, index, 0) == 0) TransferTopsForget();
    SendTallyEntryRemoved();
  }
  App.SendState = SendIdle;
}

// Appends every child of the folder LocalPath (which ends with a backslash) to the SendList,
// each with the landing its folder hands it; returns how many.
static int ListFolderChildren() {
  char pattern[1100];
  std::snprintf(pattern, sizeof pattern, "%s*.*", Sender.LocalPath);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(WidePath(pattern).text, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int appended = 0;
  SendListChangesBegin();
  const LPARAM landing = static_cast<LPARAM>(static_cast<uint64_t>(LandingChildCode()) << 32);
  do {
    const wchar_t* name = found.cFileName[0] ? found.cFileName : found.cAlternateFileName;
    if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0) continue;
    // The entry goes in as the wide text it is: the list holds names as they are.
    wchar_t child[2400];
    std::swprintf(child, sizeof child / sizeof child[0], L"%ls%ls", WidePath(Sender.LocalPath).text, name);
    const LRESULT index = SendListMessageW(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(child));
    if (index >= 0) SendListMessageA(LB_SETITEMDATA, index, landing);
    ++appended;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return appended;
}

void AcceptFolderEntry() {
  LandingTopRecord();
  SendMkdirLines(Sender.LocalPath);
  SendTallyBeforeExpansion();
  SendTallyAfterExpansion(ListFolderChildren());
  FinishEntry();
}

// A dropped folder named like an earlier top of the transfer would merge into it: it is
// asked about as an existing file is, unless a choice applies to all files.
static void AskAboutFolder(const WIN32_FIND_DATAA& found) {
  Sender.FolderPrompt = 1;
  Sender.LocalTimes[2] = found.ftLastWriteTime;
  Sender.LocalAttributes = static_cast<uint8_t>(found.dwFileAttributes & 0x27);
  Sender.SendVerifyLength = 0;
  CopyText(Sender.RemoteName, sizeof Sender.RemoteName, LandingTopName());
  CopyText(Sender.OriginalName, sizeof Sender.OriginalName, LandingTopName());
  if (App.ApplyToAllChoice == 0) {
    ShowExistingFilePrompt();
    return;
  }
  App.PromptChoice = App.ApplyToAllChoice;
  App.SendState = AwaitChoice;
}

// A name the peer's form cannot write (the code page of a peer without UTF8) would arrive as
// some other name: the entry is left out, for this peer, with the warning the SendList gave
// when it could hold only what the code page writes.
static bool RemotePathWritable() {
  char remote[1400];
  if (WireTextWritable(LandingRemotePath(Sender.LocalPath, remote, sizeof remote))) return true;
  AppendLog(FormatText(Text("Warning: %s has characters this system's code page cannot write; "
                            "it is not added to the SendList.",
                            "警告： %s にはこのシステムの文字コードで表せない文字があるため、"
                            "送信リストに追加しません。"),
                       ShownName(Sender.LocalPath)));
  CountWarning();
  FinishEntry();
  return false;
}

static void ReportNotFound() {
  AppendLog(FormatText(Text("Error: %s was not found.", "エラー： %s が見つかりません。"),
                       ShownName(Sender.LocalPath)));
  CountError();
  FinishEntry();
}

// The length of entry 0 in characters; LB_ERR when the list is empty.
static LRESULT FirstEntryLength() { return SendListMessageW(LB_GETTEXTLEN, 0, 0); }

// Copies entry 0, of the given length, into LocalPath; false when the whole entry does not
// fit, since a cut path would name some other file (it is reported as not found, with the
// part that fits). The entry is read as wide characters and converted to UTF-8 here, the
// form paths are held in: Wine's ANSI LB_GETTEXT copies through a fixed buffer of 512 wide
// characters and faults on longer ones.
static bool CopyFirstEntry(LRESULT length) {
  Sender.LocalPath[0] = '\0';
  static wchar_t wide[65536];
  if (length < 0 || static_cast<size_t>(length) >= sizeof wide / sizeof wide[0]) return false;
  SendListMessageW(LB_GETTEXT, 0, reinterpret_cast<LPARAM>(wide));
  // Every wide character becomes at least one byte: more than fit LocalPath never matter.
  constexpr int Fits = sizeof Sender.LocalPath - 1;
  const int count = length < Fits + 1 ? static_cast<int>(length) : Fits + 1;
  char entry[3 * (Fits + 1) + 1];
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, count, entry, sizeof entry - 1, nullptr, nullptr);
  entry[bytes > 0 ? bytes : 0] = '\0';
  CopyText(Sender.LocalPath, sizeof Sender.LocalPath, entry);
  return count <= Fits && bytes <= Fits && (bytes > 0 || count == 0);
}

static bool ConnectionReady() {
  return CommandChannel.state == Connected && DataChannel.state == Connected && App.HelloReceived &&
         SecureLinkReady();
}

// Every question to the SendList is a trip through its tooltip's subclass (about 70 us
// under Wine): the length of entry 0 also tells whether there is one. A paused sender takes
// nothing and asks the list nothing. A transfer ends when the list is found empty, not
// while the connection is down.
void TakeNextEntryStep() {
  if (SendPaused()) {
    SendPausedLineShow();
    return;
  }
  const bool ready = ConnectionReady();
  const LRESULT length = ready ? FirstEntryLength() : LB_ERR;
  if (length == LB_ERR) {
    App.ApplyToAllChoice = 0;
    if (ready) TransferTopsForget();
    return;
  }
  SendTallyEntryTaken();
  const uint32_t landing = MarkTakenEntry();
  Sender.LocalSize = 0;
  Sender.CancelRequested = 0;
  Sender.FolderPrompt = 0;
  if (!CopyFirstEntry(length)) {
    ReportNotFound();
    return;
  }
  LandingTake(landing, Sender.LocalPath);
  WIN32_FIND_DATAA found;
  const bool exists = LookUpEntry(Sender.LocalPath, found);
  if (exists && !RemotePathWritable()) return;
  if (exists && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    // A folder's path gets its backslash, if that still fits.
    PathAppendBackslash(Sender.LocalPath, sizeof Sender.LocalPath);
    if (!PathEndsWithBackslash(Sender.LocalPath)) {
      ReportNotFound();
      return;
    }
    if (LandingTopCounts() && LandingTopTaken(LandingTopName()))
      AskAboutFolder(found);
    else
      AcceptFolderEntry();
    return;
  }
  if (!exists) {
    ReportNotFound();
    return;
  }
  if (!App.PeerLargeFiles && found.nFileSizeHigh != 0) {
    AppendLog(FormatText(Text("Unable to transmit, for the file %s exceeds 4GB.",
                              "4GBより大きいファイル %s は送信できません。"),
                         ShownName(Sender.LocalPath)));
    FinishEntry();
    return;
  }
  StoreLookedUpFile(Sender, found);
  LandingTopRecord();

  char* last = PathLastBackslash(Sender.LocalPath);
  if (!last) {
    App.IdleRequested = 1;
    FinishEntry();
    return;
  }
  char remote[1400];
  LandingRemotePath(Sender.LocalPath, remote, sizeof remote);
  char* remoteLast = PathLastBackslash(remote);
  const int folderLength = remoteLast ? static_cast<int>(remoteLast - remote) : 0;
  std::snprintf(Sender.RemoteFolder, sizeof Sender.RemoteFolder, "%.*s", folderLength, remote);
  std::snprintf(Sender.RemoteName, sizeof Sender.RemoteName, "%s", remoteLast ? remoteLast + 1 : last + 1);
  std::snprintf(Sender.OriginalName, sizeof Sender.OriginalName, "%s", Sender.RemoteName);
  Sender.SendVerifyLength = 0;

  if (!DirAheadTake()) {
    Sender.DirReply = -1;
    QueueDirLine();
  }
  App.SendState = AwaitDirReply;
}
