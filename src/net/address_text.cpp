// The peer's and this PC's address as text, without port and brackets, each in its own
// static area that the next call overwrites.
#include <cstring>
#include "net/socket_endpoint.h"
#include "net/discovery_socket.h"

// WSAAddressToStringA gives "a.b.c.d:port" or "[v6%zone]:port"; keep only the address.
const char* AddressText(const sockaddr_in& v4, const sockaddr_in6& v6, char area[64]) {
  memset(area, 0, 64);
  DWORD length = 64;
  if (v6.sin6_family != 0) {
    sockaddr_in6 copy = v6;
    WSAAddressToStringA(reinterpret_cast<sockaddr*>(&copy), sizeof copy, nullptr, area, &length);
  } else {
    sockaddr_in copy = v4;
    WSAAddressToStringA(reinterpret_cast<sockaddr*>(&copy), sizeof copy, nullptr, area, &length);
  }
  area[63] = 0;
  char* colon = strrchr(area, ':');
  if (colon) *colon = 0;
  size_t size = strlen(area);
  if (size >= 2 && area[0] == '[' && area[size - 1] == ']') {
    memmove(area, area + 1, size - 2);
    area[size - 2] = 0;
  }
  return area;
}

const char* RemoteAddressText(const SocketEndpoint& endpoint) {
  static char area[64];
  return AddressText(endpoint.remoteAddressV4, endpoint.remoteAddressV6, area);
}

const char* LocalAddressText() {
  static char area[64];
  return AddressText(CommandChannel.localAddressV4, CommandChannel.localAddressV6, area);
}

void DiscoverySenderText(const DiscoverySender& from, char* text, size_t size) {
  sockaddr_in v4 = {};
  sockaddr_in6 v6 = {};
  if (from.address.ss_family == AF_INET6) memcpy(&v6, &from.address, sizeof v6);
  else memcpy(&v4, &from.address, sizeof v4);
  // Without a port the text would have none to cut, and an IPv6 one would lose its end.
  v4.sin_port = v6.sin6_port = htons(1);
  char area[64];
  AddressText(v4, v6, area);
  if (size == 0) return;
  strncpy(text, area, size - 1);
  text[size - 1] = 0;
}
