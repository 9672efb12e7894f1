// The VOKs found while the connect dialog is open: a small fixed list, one line per VOK and
// address it answered from, and the queries that keep it fresh. A flood of announcements
// with ever new numbers only churns the list; it never grows beyond its size.
#include "connection/discovery.h"
#include "connection/discovery_datagram.h"
#include "ground/app_state.h"
#include "ground/text_copy.h"
#include <cstdio>
#include <cstring>

// Keeps the list of found VOKs in one static record that all functions here share.
// DiscoveryListingStart empties it and sends the first query, DiscoveryFoundNote adds or refreshes
// entries, and DiscoveryListingTick repeats the query and drops entries that went silent. Changes
// to the list raise a flag that DiscoveryFoundChangedTake reads and clears.
constexpr DWORD QueryInterval = 2000;

// Only the first count entries are valid; what lies beyond them is stale and must not be read.
struct FoundList {
  DiscoveryFound entries[DiscoveryFoundLimit];
  int count;
  bool changed;
  bool listing;
  DWORD lastQuery;
};
static FoundList Found;

bool DiscoveryListing() { return Found.listing; }
int DiscoveryFoundCount() { return Found.count; }
const DiscoveryFound& DiscoveryFoundAt(int index) { return Found.entries[index]; }

bool DiscoveryFoundChangedTake() {
  const bool changed = Found.changed;
  Found.changed = false;
  return changed;
}

void DiscoveryFoundClear() {
  Found.count = 0;
  Found.changed = true;
}

void DiscoveryFoundNote(const DiscoveryFound& found) {
  DiscoveryFound* slot = nullptr;
  for (int i = 0; i < Found.count && slot == nullptr; ++i)
    if (Found.entries[i].instance == found.instance && std::strcmp(Found.entries[i].address, found.address) == 0)
      slot = &Found.entries[i];
  if (slot != nullptr) {
    // A newer lastSeen alone does not count as a change, so repeated identical answers do not
    // raise the flag.
    Found.changed |= std::strcmp(slot->name, found.name) != 0 || slot->waiting != found.waiting ||
                     slot->trusted != found.trusted;
    *slot = found;
    return;
  }
  if (Found.count < DiscoveryFoundLimit) {
    slot = &Found.entries[Found.count++];
  } else {
    // The list is full, so the entry seen longest ago is replaced. Comparing ages, not times,
    // stays right when the tick count wraps: from 0xFFFFFF9C to 100 is 200 ms.
    slot = &Found.entries[0];
    for (DiscoveryFound& entry : Found.entries)
      if (found.lastSeen - entry.lastSeen > found.lastSeen - slot->lastSeen) slot = &entry;
  }
  *slot = found;
  Found.changed = true;
}

// Closes the gaps in place, keeping the order; kept never passes i, so no unread entry is
// overwritten. An entry exactly age old stays. now must not lie before an entry's lastSeen, or the
// unsigned difference becomes huge and drops it.
void DiscoveryFoundForgetOlderThan(DWORD now, DWORD age) {
  int kept = 0;
  for (int i = 0; i < Found.count; ++i) {
    if (now - Found.entries[i].lastSeen > age) {
      Found.changed = true;
      continue;
    }
    Found.entries[kept++] = Found.entries[i];
  }
  Found.count = kept;
}

void DiscoveryQuerySend() {
  DiscoveryDatagram query = {};
  query.query = true;
  query.instance = DiscoveryInstance();
  char datagram[DiscoveryQuerySize];
  const int length = DiscoveryDatagramWrite(query, datagram, sizeof datagram);
  if (length > 0) DiscoverySendToAll(datagram, length);
}

void DiscoveryListingStart() {
  DiscoveryFoundClear();
  // Set before the query goes out, since answers are ignored while listing is false.
  Found.listing = true;
  Found.lastQuery = GetTickCount();
  DiscoveryQuerySend();
}

void DiscoveryListingStop() {
  Found.listing = false;
  DiscoveryFoundClear();
}

void DiscoveryListingTick(DWORD now) {
  if (!Found.listing) return;
  if (now - Found.lastQuery >= QueryInterval) {
    Found.lastQuery = now;
    DiscoveryQuerySend();
  }
  DiscoveryFoundForgetOlderThan(now, DiscoveryFoundLifetime);
}

// A name longer than this pushes its own line's columns rather than every line's.
constexpr size_t NameColumnLimit = 24;

// The widths come from the whole list, so adding or dropping one entry can shift the columns of
// the others. Padding never cuts: with a width of 12, a name of 30 is printed whole and moves its
// own address 18 places right.
void DiscoveryFoundLine(const DiscoveryFound& found, char* line, size_t size) {
  size_t nameWidth = 0, addressWidth = 0;
  for (int i = 0; i < Found.count; ++i) {
    const size_t name = std::strlen(Found.entries[i].name), address = std::strlen(Found.entries[i].address);
    if (name <= NameColumnLimit && name > nameWidth) nameWidth = name;
    if (address > addressWidth) addressWidth = address;
  }
  std::snprintf(line, size, "%-*s %-*s %s %s", int(nameWidth), found.name, int(addressWidth), found.address,
                found.waiting ? Text("waiting", "待機中") : Text("not waiting", "待機なし"),
                found.trusted ? Text("trusted", "信頼済") : Text("untrusted", "未信頼"));
}
