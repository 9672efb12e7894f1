// The dispatcher of received command lines: one table in the protocol's order, each row a
// line's word, how it matches, when it is accepted, its handler and what a refusal does. The
// handshake rules are its first rows; then the abort lines, the receiver's commands and the
// sender's reply slots.
#include <cstdio>
#include <cstring>
#include "program/command_dispatch.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "connection/handshake.h"
#include "connection/secure_link.h"
#include "send/dir_ahead.h"
#include "send/send_ahead.h"
#include "ground/text_scan.h"
#include "net/socket_endpoint.h"
#include "protocol/field_codecs.h"
#include "protocol/wire_names.h"
#include "ground/name_forms.h"
#include "receive/files.h"
#include "receive/folders.h"
#include "receive/receive_display.h"
#include "receive/receive_path.h"
#include "receive/receive_state.h"
#include "receive/receive_summary.h"
#include "receive/receive_tally.h"
#include "receive/sender_cancel.h"
#include "receive/receive_worker.h"
#include "send/sender_state.h"

// Zero-filled before each line, so fields read at fixed offsets behind a short line are zeros.
static char CurrentLine[MaxCommandLine + 1];

// The handshake lines. Each is accepted once and only before HELLO (see the table); a
// malformed one, like one out of turn, ends the connection.
static bool OnLargeFile(const char*) {
  App.PeerLargeFiles = 1;
  return true;
}

static bool OnBaseTime(const char* text) {
  unsigned low, high;
  if (sscanf(text, "%X %X", &low, &high) != 2) return false;
  App.PeerBaseTime.dwLowDateTime = low;
  App.PeerBaseTime.dwHighDateTime = high;
  App.BaseTimeReceived = 1;
  return true;
}

static bool OnHello(const char* text) {
  AcceptHello(text);
  if (App.HelloReceived) SecureLinkPeerHello();
  return true;
}

// The peer's extensions: a second FEATURES line, one after HELLO and unknown words are
// ignored.
static bool OnFeatures(const char* text) {
  if (App.HelloReceived || App.FeaturesReceived) return true;
  App.FeaturesReceived = 1;
  if (HasWord(text, "TOTALS") && FeatureAnnounced("TOTALS")) App.PeerTotals = 1;
  if (HasWord(text, "PIPELINE") && FeatureAnnounced("PIPELINE")) App.PeerPipeline = 1;
  // OVERLAP goes further than PIPELINE, and only together with it.
  if (App.PeerPipeline && HasWord(text, "OVERLAP") && FeatureAnnounced("OVERLAP")) App.PeerOverlap = 1;
  if (HasWord(text, "CANCEL") && FeatureAnnounced("CANCEL")) App.PeerCancel = 1;
  // CONFIRM too: only PIPELINE asks ahead.
  if (App.PeerPipeline && HasWord(text, "CONFIRM") && FeatureAnnounced("CONFIRM")) App.PeerConfirm = 1;
  if (HasWord(text, "SECURE") && FeatureAnnounced("SECURE")) SecureLinkAgreed();
  if (HasWord(text, "UTF8") && FeatureAnnounced("UTF8")) App.PeerUtf8 = 1;
  return true;
}

// The sender's totals of the transfer, or its end; ignored unless both sides named TOTALS,
// and when malformed.
static bool OnTotals(const char* text) {
  if (!App.PeerTotals) return true;
  if (strcmp(text, "END") == 0) {
    ReceiveOverallTransferEnded();
    return true;
  }
  uint64_t files;
  uint64_t bytes;
  if (DecimalFieldDecode(&text, UINT32_MAX, &files) && *text++ == ' ' &&
      DecimalFieldDecode(&text, UINT64_MAX, &bytes) && *text == 0)
    ReceiveTallyTotals(static_cast<uint32_t>(files), bytes);
  return true;
}

static bool OnAbortAt(const char* text) {
  unsigned long long offset;
  if (sscanf(text, "%llu", &offset) != 1) return false;
  Receiver.AbortAt = offset;
  Receiver.AbortPending = 1;
  // A worker taking the file's bytes stops at the offset, not at the file's end: what lies
  // behind it is the next file's (OVERLAP) or more than the sender may send.
  if (ReceiveWorkerActive()) ReceiveWorkerStopAt(offset);
  ShowReceivingLine(Text("Waiting for Synchronize.", "同期待ち"));
  return true;
}

// A stray or unagreed CANCEL is ignored: it ends nothing, as any line no side understands.
static bool OnCancel(const char* text) {
  HandleSenderCancel(text);
  return true;
}

// The bytes not yet handed to the socket go back to the count still to be read. A second
// request for the same file is refused. While a file sent ahead is under way (OVERLAP) the
// send buffer holds its bytes alone: the current file's went to the socket before it.
static bool OnAbortRequest(const char*) {
  SenderStateRecord& file = SenderReplySlots();
  if (file.AbortRequested) return false;
  const bool bufferHoldsOthers = &file == &Sender && SendAheadEntry() != nullptr;
  if (!bufferHoldsOthers) {
    file.BytesToRead += DataChannel.sendLength;
    DataChannel.sendLength = 0;
  }
  file.AbortRequested = 1;
  return true;
}

static bool OnAbortDone(const char*) {
  SenderReplySlots().AbortDone = 1;
  return true;
}

// A reply slot is set only for a well-formed line: the sender acts on a slot as soon as it
// leaves its waiting value, which for DIR2 1 would use the previous entry's file data.
static bool OnDirReply(const char* text) {
  char digit = text[0];
  if (digit != '0' && digit != '1' && digit != '2') return false;
  DirAnswer answer = {};
  if (digit != '1') {
    answer.reply = digit - '0';
    DirAnswerArrived(answer);
    return true;
  }
  unsigned low, high;
  unsigned long long size;
  uint8_t attributes;
  if (App.PeerLargeFiles) {
    unsigned value;
    if (sscanf(text + 1, "%X %X %llX %X", &low, &high, &size, &value) != 4) return false;
    attributes = static_cast<uint8_t>(value & 0x27);
  } else {
    char byte;
    if (sscanf(text + 1, "%X %X %llu %c", &low, &high, &size, &byte) != 4 ||
        !AttributeCharacterDecode(byte, 0x27, false, &attributes))
      return false;
  }
  answer.reply = 1;
  answer.remoteWriteTime.dwLowDateTime = low;
  answer.remoteWriteTime.dwHighDateTime = high;
  answer.remoteSize = size;
  answer.remoteAttributes = attributes;
  DirAnswerArrived(answer);
  return true;
}

static bool OnVerifyReply(const char* text) {
  char digit = text[0];
  if (digit != '0' && digit != '1') return false;
  if (digit == '1') {
    Sender.VerifyReply = 1;
    return true;
  }
  // One separator byte behind the digit is skipped unread.
  uint8_t digest[20];
  if (!DigestLettersDecode(text + 2, digest)) return false;
  memcpy(Sender.RemoteDigest, digest, sizeof digest);
  Sender.VerifyReply = 0;
  return true;
}

static bool OnResultReply(const char* text, int32_t* slot) {
  int value;
  if (sscanf(text, "%d", &value) != 1) return false;
  *slot = value;
  return true;
}

static bool OnCreateReply(const char* text) { return OnResultReply(text, &SenderReplySlots().CreateReply); }
static bool OnCloseReply(const char* text) { return OnResultReply(text, &SenderReplySlots().CloseReply); }

// The path is UTF-8 by now (see ConvertPath): its first backslash byte is its start.
static const char* FirstBackslash(const char* text) { return strchr(text, '\\'); }

static bool OnMkdir(const char* text) {
  uint8_t attributes;
  if (App.PeerLargeFiles) {
    unsigned value;
    if (sscanf(text, "%X", &value) != 1) return false;
    attributes = static_cast<uint8_t>(value & 0x37);
  } else if (!AttributeCharacterDecode(text[0], 0x37, true, &attributes)) {
    return false;
  }
  const char* path = FirstBackslash(text);
  if (!(attributes & 0x10) || !path) return false;
  ReceivePathHold();
  bool resolved = ResolveReceivePath(path);
  if (resolved) HandleMkdir(attributes);
  ReceivePathRestore();
  return resolved;
}

// The peer's text becomes exactly one log line: its CR, LF and other control characters
// would otherwise add lines of the peer's making to the log panes. No trail byte of a
// double-byte character lies below 0x20, so the text is replaced byte by byte. A lead byte
// with no trail byte behind it would take the log's own CR for its trail byte: it is blanked
// like any character that cannot be shown.
static bool OnEcho(const char* text) {
  static char line[MaxCommandLine + 1];
  // A UTF8 peer's text is shown in the code page the log is kept in; text that is not UTF-8
  // is refused as a path that is not would be.
  if (App.PeerUtf8) {
    if (!Utf8IsValid(text, strlen(text))) return false;
    text = ShownName(text);
  }
  size_t length = strnlen(text, MaxCommandLine);
  for (size_t i = 0; i < length; ++i)
    line[i] = static_cast<unsigned char>(text[i]) < 0x20 ? ' ' : text[i];
  line[length] = '\0';
  for (size_t i = 0; i < length; ++i) {
    if (!IsDBCSLeadByte(static_cast<BYTE>(line[i]))) continue;
    if (i + 1 == length) line[i] = ' ';
    ++i;
  }
  AppendLog(line);
  PlaySoundFile("Message.wav");
  return true;
}

// The receiver's commands answer or refuse on their own, by their replies.
static bool OnDir(const char* text) {
  HandleDir(text);
  return true;
}

static bool OnCreate(const char* text) {
  HandleCreate(text);
  return true;
}

// A line of CONFIRM only when both sides named it; else unknown, and ignored.
static bool OnCreateNew(const char* text) {
  if (App.PeerConfirm) HandleCreateNew(text);
  return true;
}

static bool OnVerify(const char* text) {
  HandleVerify(text);
  return true;
}

static bool OnVerifyStop(const char*) {
  HandleVerifyStop();
  return true;
}

static bool OnResume(const char* text) {
  HandleResume(text);
  return true;
}

enum LineMatch { WholeLine, WordPrefix };
// A line of a BeforeHello row after HELLO is refused; one of an AfterHello row before HELLO
// is ignored, as is any line that no row names.
enum LineTime { BeforeHello, AfterHello, AnyTime };

struct DispatchRow {
  const char* word;
  LineMatch match;
  LineTime time;
  const int* acceptedWhileClear;   // accepted only while this flag is clear (nullptr: always)
  bool (*handler)(const char* text);   // text: what follows the word; false: malformed
  // A line refused (out of turn, its flag set, malformed) ends the connection; a stop error
  // also ends this call's dispatching.
  DispatchOutcome refused;
};

// The first row whose word matches decides, so the order is the protocol's: "DIR " before
// "DIR2 ", "VERIFY " before the whole "VERIFYSTOP" before "VERIFY2 ".
static const DispatchRow DispatchTable[] = {
    {"LARGEFILE", WholeLine, BeforeHello, &App.PeerLargeFiles, OnLargeFile, DispatchStop},
    {"BASETIME ", WordPrefix, BeforeHello, &App.BaseTimeReceived, OnBaseTime, DispatchStop},
    {"FEATURES ", WordPrefix, AnyTime, nullptr, OnFeatures, DispatchGoOn},
    {"HELLO ", WordPrefix, BeforeHello, nullptr, OnHello, DispatchStop},
    {"CANCEL ", WordPrefix, AfterHello, nullptr, OnCancel, DispatchGoOn},
    {"ABORT AT ", WordPrefix, AfterHello, &Receiver.AbortPending, OnAbortAt, DispatchStop},
    {"ABORT REQUEST", WholeLine, AfterHello, nullptr, OnAbortRequest, DispatchStop},
    {"ABORT DONE", WholeLine, AfterHello, nullptr, OnAbortDone, DispatchGoOn},
    {"DIR ", WordPrefix, AfterHello, nullptr, OnDir, DispatchGoOn},
    {"DIR2 ", WordPrefix, AfterHello, nullptr, OnDirReply, DispatchGoOn},
    {"CREATE ", WordPrefix, AfterHello, nullptr, OnCreate, DispatchGoOn},
    {"CREATENEW ", WordPrefix, AfterHello, nullptr, OnCreateNew, DispatchGoOn},
    {"VERIFY ", WordPrefix, AfterHello, nullptr, OnVerify, DispatchGoOn},
    {"VERIFYSTOP", WholeLine, AfterHello, nullptr, OnVerifyStop, DispatchGoOn},
    {"VERIFY2 ", WordPrefix, AfterHello, nullptr, OnVerifyReply, DispatchGoOn},
    {"RESUME ", WordPrefix, AfterHello, nullptr, OnResume, DispatchGoOn},
    {"CREATE2 ", WordPrefix, AfterHello, nullptr, OnCreateReply, DispatchGoOn},
    {"CLOSE ", WordPrefix, AfterHello, nullptr, OnCloseReply, DispatchGoOn},
    {"MKDIR ", WordPrefix, AfterHello, nullptr, OnMkdir, DispatchGoOn},
    {"ECHO ", WordPrefix, AfterHello, nullptr, OnEcho, DispatchGoOn},
    {"TOTALS ", WordPrefix, AfterHello, nullptr, OnTotals, DispatchGoOn},
};

static bool RowMatches(const DispatchRow& row, const char* line) {
  if (row.match == WholeLine) return strcmp(line, row.word) == 0;
  return strncmp(line, row.word, strlen(row.word)) == 0;
}

static DispatchOutcome Refuse(const DispatchRow& row) {
  App.IdleRequested = 1;
  return row.refused;
}

// The lines that name a path, which begins at their first backslash (the fields before it are
// ASCII, or the attribute byte 0xA0 of old peers).
static bool CarriesPath(const DispatchRow& row) {
  return row.handler == OnDir || row.handler == OnCreate || row.handler == OnCreateNew ||
         row.handler == OnVerify || row.handler == OnResume || row.handler == OnMkdir ||
         row.handler == OnCancel;
}

// The line with its path in UTF-8, the form paths are held in, zero-filled behind it as
// CurrentLine is; nullptr for a UTF8 peer's path that is not UTF-8. A path all in ASCII is
// the same in every form and left where it is.
static const char* ConvertPath(const char* line) {
  static char converted[3 * (MaxCommandLine + 1)];
  const char* path = WirePathStart(line);
  if (path == nullptr) return line;
  bool ascii = true;
  for (const char* p = path; *p && ascii; ++p) ascii = static_cast<unsigned char>(*p) < 0x80;
  if (ascii) return line;
  memset(converted, 0, sizeof converted);
  const size_t before = static_cast<size_t>(path - line);
  memcpy(converted, line, before);
  if (!TextFromWire(path, converted + before, sizeof converted - MaxCommandLine - before)) return nullptr;
  return converted;
}

static DispatchOutcome DispatchCurrentLine(const char* line) {
  for (const DispatchRow& row : DispatchTable) {
    if (!RowMatches(row, line)) continue;
    if (row.time == AfterHello && !App.HelloReceived) return DispatchGoOn;
    if (row.time == BeforeHello && App.HelloReceived) return Refuse(row);
    if (row.acceptedWhileClear && *row.acceptedWhileClear) return Refuse(row);
    if (CarriesPath(row)) line = ConvertPath(line);
    if (line == nullptr) return Refuse(row);
    return row.handler(line + strlen(row.word)) ? DispatchGoOn : Refuse(row);
  }
  return DispatchGoOn;
}

DispatchOutcome DispatchCommand(const char* line, uint32_t length) {
  if (length > MaxCommandLine) length = MaxCommandLine;
  // The trusted link keeps the clear lines for its transcript and takes its own lines.
  SecureLineOutcome secure = SecureLinkTakeLine(line, length);
  if (secure == SecureLineRefused) return DispatchStop;
  if (secure == SecureLineTaken) return DispatchGoOn;
  memset(CurrentLine, 0, sizeof CurrentLine);
  memcpy(CurrentLine, line, length);
  return DispatchCurrentLine(CurrentLine);
}

void DispatchCommandLine(const char* line) {
  DispatchCommand(line, static_cast<uint32_t>(strnlen(line, MaxCommandLine)));
}
