// Discovery's answering side and its start: who this VOK says it is, to whom it answers and
// how often. Nothing received here is logged or written anywhere; a datagram that is not
// one of ours is dropped without a word.
#include "connection/discovery.h"
#include "connection/discovery_datagram.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ground/text_copy.h"
#include "net/socket_endpoint.h"
#include <cstring>

struct RateEntry {
  uint16_t family;
  uint8_t address[16];
  DWORD secondStart;
  int answers;
};
constexpr int RateTableSize = 16;

struct DiscoveryRecord {
  bool visible = true;
  RateEntry rates[RateTableSize] = {};
  DWORD allSecondStart = 0;
  int allAnswers = 0;
};
static DiscoveryRecord Discovery;

bool DiscoveryVisible() { return Discovery.visible; }

void DiscoveryStart() {
  const uint32_t error = DiscoverySocketsOpen(DiscoveryDatagramArrived, DiscoveryPort);
  if (error == 0) return;
  AppendLog(FormatText(Text("Other VOKs cannot be found or find this one: UDP port %u cannot be used (%u).",
                            "UDPポート%uを使用できないので（%u）、他のVOKを探すことも、他のVOKから見つけられることもできません。"),
                       unsigned(DiscoveryPort), unsigned(error)));
}

void DiscoveryStop() { DiscoverySocketsClose(); }

bool DiscoveryAnswering() {
  const bool listening = CommandChannel.state == Listening || CommandChannel.state == ListenTurnedAway;
  return Discovery.visible && listening && !App.CommandConnected && DiscoverySocketsAreOpen();
}

// Who this side is, as the HELLO it would send names it.
static int WriteHere(char* out, int size) {
  DiscoveryDatagram here = {};
  here.instance = DiscoveryInstance();
  here.waiting = DiscoveryAnswering();
  here.commandPort = 9999;
  here.dataPort = 10000;
  CopyText(here.name, sizeof here.name, CommandChannel.localHostName);
  if (here.name[0] == 0) CopyText(here.name, sizeof here.name, LocalAddressText());
  return DiscoveryDatagramWrite(here, out, size);
}

void DiscoveryVisibleSet(bool visible) {
  Discovery.visible = visible;
  if (visible) DiscoveryAnnounce();
}

void DiscoveryAnnounce() {
  if (!DiscoveryAnswering()) return;
  char datagram[DiscoveryDatagramLimit];
  const int length = WriteHere(datagram, sizeof datagram);
  if (length > 0) DiscoverySendToAll(datagram, length);
}

void DiscoveryRateForget() {
  std::memset(Discovery.rates, 0, sizeof Discovery.rates);
  Discovery.allSecondStart = 0;
  Discovery.allAnswers = 0;
}

// The address without its port: one asker cannot get more answers by changing ports.
static void AddressKey(const DiscoverySender& from, uint16_t& family, uint8_t key[16]) {
  std::memset(key, 0, 16);
  family = from.address.ss_family;
  if (family == AF_INET6)
    std::memcpy(key, &reinterpret_cast<const sockaddr_in6*>(&from.address)->sin6_addr, 16);
  else
    std::memcpy(key, &reinterpret_cast<const sockaddr_in*>(&from.address)->sin_addr, 4);
}

// Counts one answer in a one-second window that starts at the first answer after the last.
static bool CountInSecond(DWORD& secondStart, int& answers, int limit, DWORD now) {
  if (answers == 0 || now - secondStart >= 1000) {
    secondStart = now;
    answers = 0;
  }
  if (answers >= limit) return false;
  ++answers;
  return true;
}

bool DiscoveryAnswerAllowed(const DiscoverySender& to, DWORD now) {
  uint16_t family;
  uint8_t key[16];
  AddressKey(to, family, key);
  RateEntry* entry = nullptr;
  RateEntry* oldest = &Discovery.rates[0];
  for (RateEntry& candidate : Discovery.rates) {
    if (candidate.family == family && std::memcmp(candidate.address, key, 16) == 0) {
      entry = &candidate;
      break;
    }
    if (candidate.family == 0 || now - candidate.secondStart > now - oldest->secondStart) oldest = &candidate;
    if (candidate.family == 0) break;
  }
  // The table is small and fixed: a new asker takes the place of the one heard from longest ago.
  if (entry == nullptr) {
    entry = oldest;
    *entry = RateEntry{family, {}, now, 0};
    std::memcpy(entry->address, key, 16);
  }
  if (entry->answers >= DiscoveryAnswersPerAddress && now - entry->secondStart < 1000) return false;
  if (!CountInSecond(Discovery.allSecondStart, Discovery.allAnswers, DiscoveryAnswersPerSecond, now)) return false;
  return CountInSecond(entry->secondStart, entry->answers, DiscoveryAnswersPerAddress, now);
}

static void Answer(int queryLength, const DiscoverySender& from) {
  if (!DiscoveryAnswering() || !DiscoveryAnswerAllowed(from, GetTickCount())) return;
  char datagram[DiscoveryDatagramLimit];
  const int length = WriteHere(datagram, sizeof datagram);
  // Never more bytes back than the asker sent: discovery amplifies nothing.
  if (length > 0 && length <= queryLength) DiscoverySendTo(from, datagram, length);
}

void DiscoveryDatagramArrived(const char* bytes, int length, const DiscoverySender& from) {
  DiscoveryDatagram datagram;
  if (!DiscoveryDatagramRead(bytes, length, datagram) || datagram.instance == DiscoveryInstance()) return;
  if (datagram.query) {
    Answer(length, from);
    return;
  }
  if (!DiscoveryListing()) return;
  DiscoveryFound found = {};
  found.instance = datagram.instance;
  DiscoverySenderText(from, found.address, sizeof found.address);
  if (found.address[0] == 0) return;
  CopyText(found.name, sizeof found.name, datagram.name);
  found.waiting = datagram.waiting;
  found.lastSeen = GetTickCount();
  DiscoveryFoundNote(found);
}
