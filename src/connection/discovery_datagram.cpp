// The discovery datagram's text form: one line "VOKFIND 1 QUERY <instance>" or
// "VOKFIND 1 HERE <instance> <W|-> <command port> <data port> <fingerprint|-> <name>",
// ended by LF or NUL; what follows the end is padding. Anything else is dropped.
#include "connection/discovery_datagram.h"
#include "ground/name_rules.h"
#include "ground/text_scan.h"
#include "net/discovery_socket.h"
#include <cstdio>
#include <cstring>

// Converts a DiscoveryDatagram to its one-line text and back. DiscoveryDatagramRead checks the
// prefix, finds the end of the line and then moves one cursor over it field by field through
// NextField; ReadHere carries on from that cursor when the word is HERE. The first field that does
// not fit makes the read fail, and the struct may then be partly filled, so its contents count
// only after true.
constexpr char Magic[] = "VOKFIND 1 ";

// The next blank-separated field of the line; false when there is none.
static bool NextField(const char*& at, const char* end, const char*& field, size_t& length) {
  if (at >= end) return false;
  field = at;
  while (at < end && *at != ' ') ++at;
  length = static_cast<size_t>(at - field);
  // Only one blank is passed, so two in a row make the next field empty and the datagram is
  // refused.
  if (at < end) ++at;
  return length != 0;
}

// strchr also finds the NUL that ends its string, so a zero byte needs the separate test.
static bool IsHex(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (!std::strchr("0123456789abcdefABCDEF", text[i]) || text[i] == 0) return false;
  return true;
}

static bool ReadPort(const char* field, size_t length, uint16_t& port) {
  // Five digits keep value at 99999 or below, so it cannot overflow; "65536" passes here and fails
  // the range test.
  if (length == 0 || length > 5) return false;
  unsigned value = 0;
  for (size_t i = 0; i < length; ++i) {
    if (field[i] < '0' || field[i] > '9') return false;
    value = value * 10 + unsigned(field[i] - '0');
  }
  if (value == 0 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

static bool ReadHere(const char* at, const char* end, DiscoveryDatagram& datagram) {
  const char* field;
  size_t length;
  if (!NextField(at, end, field, length) || length != 1 || (*field != 'W' && *field != '-')) return false;
  datagram.waiting = *field == 'W';
  if (!NextField(at, end, field, length) || !ReadPort(field, length, datagram.commandPort)) return false;
  if (!NextField(at, end, field, length) || !ReadPort(field, length, datagram.dataPort)) return false;
  if (!NextField(at, end, field, length)) return false;
  // The struct was zeroed before reading, so the 64 digits stay NUL-terminated and "-" leaves an
  // empty string.
  if (length == 64 && IsHex(field, 64)) std::memcpy(datagram.fingerprint, field, 64);
  else if (length != 1 || *field != '-') return false;
  // The name is the rest of the line, blanks inside it kept.
  const size_t rest = static_cast<size_t>(end - at);
  if (rest == 0 || rest >= sizeof datagram.name) return false;
  std::memcpy(datagram.name, at, rest);
  datagram.name[rest] = 0;
  TrimBlanks(datagram.name);
  return IsUsablePeerName(datagram.name);
}

bool DiscoveryDatagramRead(const char* bytes, int length, DiscoveryDatagram& datagram) {
  datagram = DiscoveryDatagram{};
  // sizeof Magic counts the closing NUL, so this asks for at least one byte after the ten of the
  // prefix.
  if (length < int(sizeof Magic) || length > DiscoveryDatagramLimit) return false;
  if (std::memcmp(bytes, Magic, sizeof Magic - 1) != 0) return false;
  const char* at = bytes + sizeof Magic - 1;
  const char* end = at;
  while (end < bytes + length && *end != '\n' && *end != 0) ++end;
  const char* field;
  size_t fieldLength;
  if (!NextField(at, end, field, fieldLength)) return false;
  const bool query = fieldLength == 5 && std::memcmp(field, "QUERY", 5) == 0;
  if (!query && !(fieldLength == 4 && std::memcmp(field, "HERE", 4) == 0)) return false;
  datagram.query = query;
  if (!NextField(at, end, field, fieldLength) || fieldLength != 16 || !IsHex(field, 16)) return false;
  // The field has no NUL of its own inside the datagram, and sscanf needs a terminated string.
  char hex[17] = {};
  std::memcpy(hex, field, 16);
  unsigned long long instance = 0;
  std::sscanf(hex, "%16llx", &instance);
  datagram.instance = instance;
  // A query ends with its instance; one trailing blank is tolerated because NextField has already
  // passed it.
  if (query) return at >= end;
  return ReadHere(at, end, datagram);
}

int DiscoveryDatagramWrite(const DiscoveryDatagram& datagram, char* out, int size) {
  int length;
  const unsigned long long instance = datagram.instance;
  if (datagram.query) {
    if (size < DiscoveryQuerySize) return 0;
    // The text takes 33 bytes; the other 367 go out as zeros, not as leftover stack contents.
    std::memset(out, 0, DiscoveryQuerySize);
    std::snprintf(out, DiscoveryQuerySize, "%sQUERY %016llX\n", Magic, instance);
    return DiscoveryQuerySize;
  }
  length = std::snprintf(out, size, "%sHERE %016llX %c %u %u %s %s\n", Magic, instance,
                         datagram.waiting ? 'W' : '-', unsigned(datagram.commandPort), unsigned(datagram.dataPort),
                         datagram.fingerprint[0] ? datagram.fingerprint : "-", datagram.name);
  // snprintf returns the length it needed, so a line that was cut gives size or more and is
  // reported as 0.
  return length > 0 && length < size ? length : 0;
}
