// Formats the sender's command lines from the SenderState and hands them to the CommandQueue.
#include "send/send_lines.h"
#include "send/sender_state.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ground/name_forms.h"
#include "connection/command_queue.h"
#include "protocol/field_codecs.h"
#include "protocol/wire_names.h"
#include <cstdio>

// The path in the peer's form. Entries whose path the peer's form cannot write are refused
// before any of their lines (SendListEntryWritable); should one still come here, its stand-in
// characters make the receiver refuse it rather than name another file.
static const char* WirePath(const char* path) {
  static char wire[4096];
  if (!WireTextFrom(path, wire, sizeof wire)) std::snprintf(wire, sizeof wire, "%s", ShownName(path));
  return wire;
}

const char* WireRemotePath(const char* folder, const char* name) {
  char path[2100];
  std::snprintf(path, sizeof path, "%s\\%s", folder, name);
  return WirePath(path);
}

// Builds the text of each command the sender gives the receiver and appends it to the command
// queue. App.PeerLargeFiles picks the form of MKDIR, CREATE, RESUME and VERIFY: hexadecimal
// numbers without padding, or an encoded attribute character with padded fields. CREATE and RESUME
// share QueueFileLine, which takes the record as a parameter so that a file sent ahead can be
// described while Sender still holds the current one.
static unsigned char AttributeByte(uint8_t bits) {
  return static_cast<unsigned char>(AttributeCharacterEncode(bits));
}

void QueueMkdirLine(uint8_t attributes, const char* path) {
  if (App.PeerLargeFiles)
    CommandQueueAppend(FormatText("MKDIR %X %s", attributes, WirePath(path)));
  else
    CommandQueueAppend(FormatText("MKDIR %c%s", AttributeByte(attributes), WirePath(path)));
}

void QueueDirLine() { QueueDirLineFor(Sender.RemoteFolder, Sender.RemoteName); }

void QueueDirLineFor(const char* remoteFolder, const char* remoteName) {
  CommandQueueAppend(FormatText("DIR %s", WireRemotePath(remoteFolder, remoteName)));
}

// CREATE and RESUME share their fields; RESUME adds the offset behind the size.
static void QueueFileLine(const char* command, bool withOffset, const SenderStateRecord& file) {
  const FILETIME* t = file.LocalTimes;
  const bool large = App.PeerLargeFiles != 0;
  char line[2400];
  int length = large ? std::snprintf(line, sizeof line, "%s %X", command,
                                     static_cast<unsigned>(file.LocalAttributes))
                     : std::snprintf(line, sizeof line, "%s %c", command,
                                     AttributeByte(file.LocalAttributes));
  const char* timeFormat = large ? " %X %X %X %X %X %X" : " %08X %08X %08X %08X %08X %08X";
  length += std::snprintf(line + length, sizeof line - length, timeFormat, t[0].dwLowDateTime,
                          t[0].dwHighDateTime, t[1].dwLowDateTime, t[1].dwHighDateTime,
                          t[2].dwLowDateTime, t[2].dwHighDateTime);
  const char* sizeFormat = large ? " %llX" : " %10llu";
  length += std::snprintf(line + length, sizeof line - length, sizeFormat,
                          static_cast<unsigned long long>(file.LocalSize));
  if (withOffset)
    length += std::snprintf(line + length, sizeof line - length, sizeFormat,
                            static_cast<unsigned long long>(file.RemoteSize));
  std::snprintf(line + length, sizeof line - length, " %s", WireRemotePath(file.RemoteFolder, file.RemoteName));
  CommandQueueAppend(line);
}

// A file whose DIR was answered ahead goes as CREATENEW (CONFIRM): the receiver creates it
// only if it has no such file by then.
void QueueCreateLineOf(const SenderStateRecord& file) {
  QueueFileLine(file.AnsweredAhead ? "CREATENEW" : "CREATE", false, file);
}

void QueueCreateLine() { QueueCreateLineOf(Sender); }

void QueueResumeLine() { QueueFileLine("RESUME", true, Sender); }

void QueueVerifyLine() {
  const char* format = App.PeerLargeFiles ? "VERIFY %llX %s" : "VERIFY %10llu %s";
  CommandQueueAppend(FormatText(format, static_cast<unsigned long long>(Sender.SendVerifyLength),
                                WireRemotePath(Sender.RemoteFolder, Sender.RemoteName)));
}

void QueueAbortAtLine(uint64_t offset) {
  // The offset is decimal for either kind of peer.
  CommandQueueAppend(FormatText("ABORT AT %llu", static_cast<unsigned long long>(offset)));
}
