// The datagrams by which VOKs find each other: a query, and the answer or announcement that
// says who is there (docs/extensions.md, "Discovery").
#pragma once
#include <cstddef>
#include <cstdint>

// A query is padded to this size, so that every answer fits within it: an answer is never
// larger than the query that asked for it.
constexpr int DiscoveryQuerySize = 400;

struct DiscoveryDatagram {
  bool query;             // QUERY; else HERE
  uint64_t instance;      // the sender's run, chosen at random at its start
  bool waiting;           // HERE: the sender waits for a connection request now
  uint16_t commandPort;   // HERE: its ports
  uint16_t dataPort;
  char fingerprint[65];   // HERE: its identity key's fingerprint in hex, "" when it has none
  char name[256];         // HERE: the name it sends in HELLO
};

// Reads a received datagram; false for anything that is not one of ours in every field
// (short, over 512 bytes, another magic or version, an unusable name...).
bool DiscoveryDatagramRead(const char* bytes, int length, DiscoveryDatagram& datagram);
// Writes the datagram into out; its length, or 0 when it does not fit.
int DiscoveryDatagramWrite(const DiscoveryDatagram& datagram, char* out, int size);
