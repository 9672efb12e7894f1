// The dispatcher of received command lines: the handshake lines, the abort lines, the
// sender's reply slots and the routing of the receiver's commands to their handlers.
#include <cstdio>
#include <cstring>
#include "ground/app_state.h"
#include "ground/log.h"
#include "connection/handshake.h"
#include "net/socket_endpoint.h"
#include "protocol/command_dispatch.h"
#include "protocol/field_codecs.h"
#include "receive/files.h"
#include "receive/folders.h"
#include "receive/receive_display.h"
#include "receive/receive_path.h"
#include "receive/receive_state.h"
#include "send/sender_state.h"

// Zero-filled before each line, so fields read at fixed offsets behind a short line are zeros.
static char CurrentLine[MaxCommandLine + 1];

static bool IsPrefix(const char* line, const char* prefix) {
  return strncmp(line, prefix, strlen(prefix)) == 0;
}

static DispatchOutcome GoOnRefused() {
  App.IdleRequested = 1;
  return DispatchGoOn;
}

static DispatchOutcome Stop() {
  App.IdleRequested = 1;
  return DispatchStop;
}

static DispatchOutcome OnLargeFile() {
  if (App.PeerLargeFiles || App.HelloReceived) return Stop();
  App.PeerLargeFiles = 1;
  return DispatchGoOn;
}

static DispatchOutcome OnBaseTime(const char* text) {
  unsigned low, high;
  if (App.BaseTimeReceived || App.HelloReceived || sscanf(text, "%X %X", &low, &high) != 2)
    return Stop();
  App.PeerBaseTime.dwLowDateTime = low;
  App.PeerBaseTime.dwHighDateTime = high;
  App.BaseTimeReceived = 1;
  return DispatchGoOn;
}

static DispatchOutcome OnAbortAt(const char* text) {
  unsigned long long offset;
  if (Receiver.AbortPending || sscanf(text, "%llu", &offset) != 1) return Stop();
  Receiver.AbortAt = offset;
  Receiver.AbortPending = 1;
  ShowReceivingLine(Text("Waiting for Synchronize.", "同期待ち"));
  return DispatchGoOn;
}

// The bytes not yet handed to the socket go back to the count still to be read.
static DispatchOutcome OnAbortRequest() {
  if (Sender.AbortRequested) return Stop();
  Sender.BytesToRead += DataChannel.sendLength;
  DataChannel.sendLength = 0;
  Sender.AbortRequested = 1;
  return DispatchGoOn;
}

// A reply slot is set only for a well-formed line: the sender acts on a slot as soon as it
// leaves its waiting value, which for DIR2 1 would use the previous entry's file data.
static DispatchOutcome OnDirReply(const char* line) {
  char digit = line[5];
  if (digit != '0' && digit != '1' && digit != '2') return GoOnRefused();
  if (digit != '1') {
    Sender.DirReply = digit - '0';
    return DispatchGoOn;
  }
  unsigned low, high;
  unsigned long long size;
  uint8_t attributes;
  if (App.PeerLargeFiles) {
    unsigned value;
    if (sscanf(line + 6, "%X %X %llX %X", &low, &high, &size, &value) != 4) return GoOnRefused();
    attributes = static_cast<uint8_t>(value & 0x27);
  } else {
    char byte;
    if (sscanf(line + 6, "%X %X %llu %c", &low, &high, &size, &byte) != 4 ||
        !AttributeCharacterDecode(byte, 0x27, false, &attributes))
      return GoOnRefused();
  }
  Sender.RemoteWriteTime.dwLowDateTime = low;
  Sender.RemoteWriteTime.dwHighDateTime = high;
  Sender.RemoteSize = size;
  Sender.RemoteAttributes = attributes;
  Sender.DirReply = 1;
  return DispatchGoOn;
}

static DispatchOutcome OnVerifyReply(const char* line) {
  char digit = line[8];
  if (digit != '0' && digit != '1') return GoOnRefused();
  if (digit == '1') {
    Sender.VerifyReply = 1;
    return DispatchGoOn;
  }
  // One separator byte behind the digit is skipped unread.
  uint8_t digest[20];
  if (!DigestLettersDecode(line + 10, digest)) return GoOnRefused();
  memcpy(Sender.RemoteDigest, digest, sizeof digest);
  Sender.VerifyReply = 0;
  return DispatchGoOn;
}

static DispatchOutcome OnResultReply(const char* text, int32_t* slot) {
  int value;
  if (sscanf(text, "%d", &value) != 1) return GoOnRefused();
  *slot = value;
  return DispatchGoOn;
}

static const char* FirstBackslash(const char* text) {
  for (const char* p = text; *p; p = CharNextExA(0, p, 0))
    if (*p == '\\') return p;
  return nullptr;
}

static DispatchOutcome OnMkdir(const char* text) {
  uint8_t attributes;
  if (App.PeerLargeFiles) {
    unsigned value;
    if (sscanf(text, "%X", &value) != 1) return GoOnRefused();
    attributes = static_cast<uint8_t>(value & 0x37);
  } else if (!AttributeCharacterDecode(text[0], 0x37, true, &attributes)) {
    return GoOnRefused();
  }
  const char* path = FirstBackslash(text);
  if (!(attributes & 0x10) || !path) return GoOnRefused();
  ReceivePathHold();
  bool resolved = ResolveReceivePath(path);
  if (resolved) HandleMkdir(attributes);
  ReceivePathRestore();
  return resolved ? DispatchGoOn : GoOnRefused();
}

// The peer's text becomes exactly one log line: its CR, LF and other control characters
// would otherwise add lines of the peer's making to the log panes. No trail byte of a
// double-byte character lies below 0x20, so the text is replaced byte by byte.
static DispatchOutcome OnEcho(const char* text) {
  static char line[MaxCommandLine + 1];
  size_t length = strnlen(text, MaxCommandLine);
  for (size_t i = 0; i < length; ++i)
    line[i] = static_cast<unsigned char>(text[i]) < 0x20 ? ' ' : text[i];
  line[length] = '\0';
  AppendLog(line);
  PlaySoundFile("Message.wav");
  return DispatchGoOn;
}

static DispatchOutcome DispatchCurrentLine(const char* line) {
  if (strcmp(line, "LARGEFILE") == 0) return OnLargeFile();
  if (IsPrefix(line, "BASETIME ")) return OnBaseTime(line + 9);
  if (IsPrefix(line, "HELLO ")) {
    if (App.HelloReceived) return Stop();
    AcceptHello(line + 6);
    return DispatchGoOn;
  }
  if (!App.HelloReceived) return DispatchGoOn;
  if (IsPrefix(line, "ABORT AT ")) return OnAbortAt(line + 9);
  if (strcmp(line, "ABORT REQUEST") == 0) return OnAbortRequest();
  if (strcmp(line, "ABORT DONE") == 0) {
    Sender.AbortDone = 1;
    return DispatchGoOn;
  }
  if (IsPrefix(line, "DIR ")) {
    HandleDir(line + 4);
    return DispatchGoOn;
  }
  if (IsPrefix(line, "DIR2 ")) return OnDirReply(line);
  if (IsPrefix(line, "CREATE ")) {
    HandleCreate(line + 7);
    return DispatchGoOn;
  }
  if (IsPrefix(line, "VERIFY ")) {
    HandleVerify(line + 7);
    return DispatchGoOn;
  }
  if (strcmp(line, "VERIFYSTOP") == 0) {
    HandleVerifyStop();
    return DispatchGoOn;
  }
  if (IsPrefix(line, "VERIFY2 ")) return OnVerifyReply(line);
  if (IsPrefix(line, "RESUME ")) {
    HandleResume(line + 7);
    return DispatchGoOn;
  }
  if (IsPrefix(line, "CREATE2 ")) return OnResultReply(line + 8, &Sender.CreateReply);
  if (IsPrefix(line, "CLOSE ")) return OnResultReply(line + 6, &Sender.CloseReply);
  if (IsPrefix(line, "MKDIR ")) return OnMkdir(line + 6);
  if (IsPrefix(line, "ECHO ")) return OnEcho(line + 5);
  return DispatchGoOn;
}

DispatchOutcome DispatchCommand(const char* line, uint32_t length) {
  if (length > MaxCommandLine) length = MaxCommandLine;
  memset(CurrentLine, 0, sizeof CurrentLine);
  memcpy(CurrentLine, line, length);
  return DispatchCurrentLine(CurrentLine);
}

void DispatchCommandLine(const char* line) {
  DispatchCommand(line, static_cast<uint32_t>(strnlen(line, MaxCommandLine)));
}
