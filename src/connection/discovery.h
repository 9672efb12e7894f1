// Finding other VOKs on the network: answering their queries while this side waits for a
// connection request (when "Visible to other VOKs" is on), the announcement when the waiting
// starts, and the list of VOKs found while the connect dialog is open.
#pragma once
#include <windows.h>
#include <cstdint>
#include "net/discovery_socket.h"

struct DiscoveryFound {
  uint64_t instance;
  char address[64];   // the address it answered from
  char name[256];
  bool waiting;
  bool trusted;
  DWORD lastSeen;     // GetTickCount of its latest datagram
};
constexpr int DiscoveryFoundLimit = 32;
// A VOK that has not answered for this long (three queries) leaves the list.
constexpr DWORD DiscoveryFoundLifetime = 6500;
// Answers to one asking address in one second at most, and to all of them together.
constexpr int DiscoveryAnswersPerAddress = 4;
constexpr int DiscoveryAnswersPerSecond = 32;

// Opens the sockets at start-up; a port in use is said once in the log, and discovery stays
// off for the run.
void DiscoveryStart();
void DiscoveryStop();
bool DiscoveryVisible();
void DiscoveryVisibleSet(bool visible);
// The waiting has started (or visibility came back while waiting): one announcement.
void DiscoveryAnnounce();
// Whether this side answers now: visible, waiting for a connection request, sockets open.
bool DiscoveryAnswering();
// The receiver of every datagram read (a test calls it with datagrams of its own).
void DiscoveryDatagramArrived(const char* bytes, int length, const DiscoverySender& from);
// Whether an answer may go to this address now; counts it when it may.
bool DiscoveryAnswerAllowed(const DiscoverySender& to, DWORD now);
void DiscoveryRateForget();
uint64_t DiscoveryInstance();

// The connect dialog's side: the list is emptied and a query sent when it opens, a query
// every 2 seconds while it is open; nothing is listed while it is closed.
void DiscoveryListingStart();
void DiscoveryListingStop();
bool DiscoveryListing();
// The dialog's timer (every DiscoveryTickMilliseconds): a query when one is due, the VOKs
// that stopped answering dropped.
constexpr UINT DiscoveryTickMilliseconds = 250;
void DiscoveryListingTick(DWORD now);
void DiscoveryQuerySend();
// Takes a found VOK's datagram into the list (new, or seen again).
void DiscoveryFoundNote(const DiscoveryFound& found);
void DiscoveryFoundForgetOlderThan(DWORD now, DWORD age);
void DiscoveryFoundClear();
int DiscoveryFoundCount();
const DiscoveryFound& DiscoveryFoundAt(int index);
// True once after each change of the list.
bool DiscoveryFoundChangedTake();
// The dialog's line for a found VOK: name, address, waiting or not, trusted or not, in columns
// as wide as the list's longest name and address (an IPv6 address with its zone is long).
void DiscoveryFoundLine(const DiscoveryFound& found, char* line, size_t size);
