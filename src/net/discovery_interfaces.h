// This PC's network interfaces as discovery sends to them: each one's IPv4 broadcast address
// and IPv6 interface index.
#pragma once
#include <cstdint>

struct DiscoveryInterface {
  uint32_t broadcastV4;  // network order; 0 when the interface has no IPv4 address
  uint32_t indexV6;      // 0 when it has no IPv6
};
constexpr int DiscoveryInterfaceLimit = 16;

// Fills list with the interfaces that are up, loopback left out; their number.
int DiscoveryInterfacesList(DiscoveryInterface list[DiscoveryInterfaceLimit]);
