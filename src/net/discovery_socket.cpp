// Discovery's two UDP sockets (see discovery_socket.h). Reads are bounded per notification
// as the channels' are, and their selection is taken off while reading, so that a flood of
// datagrams queues one notification at a time and never more.
#include "net/discovery_socket.h"
#include "net/discovery_interfaces.h"
#include "net/socket_endpoint.h"
#include <cstring>

struct DiscoverySockets {
  SOCKET v4 = INVALID_SOCKET;
  SOCKET v6 = INVALID_SOCKET;
  DiscoveryReceiver receiver = nullptr;
  uint16_t port = 0;
};
static DiscoverySockets Sockets;


static void CloseOne(SOCKET& socket) {
  if (socket == INVALID_SOCKET) return;
  closesocket(socket);
  socket = INVALID_SOCKET;
}

static SOCKET OpenV4(uint16_t port, uint32_t& error) {
  SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (socket == INVALID_SOCKET) {
    error = WSAGetLastError();
    return socket;
  }
  BOOL on = TRUE;
  setsockopt(socket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error = WSAGetLastError();
    CloseOne(socket);
  }
  return socket;
}

// A PC without IPv6 finds its peers over IPv4 alone; a port taken is the IPv4 one's answer too.
static SOCKET OpenV6(uint16_t port, uint32_t& error) {
  SOCKET socket = ::socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
  if (socket == INVALID_SOCKET) return socket;
  DWORD only = 1;
  setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&only), sizeof only);
  sockaddr_in6 address = {};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(port);
  if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (WSAGetLastError() == WSAEADDRINUSE) error = WSAEADDRINUSE;
    CloseOne(socket);
  }
  return socket;
}

uint32_t DiscoverySocketsOpen(DiscoveryReceiver receiver, uint16_t port) {
  DiscoverySocketsClose();
  uint32_t error = 0;
  Sockets.v4 = OpenV4(port, error);
  if (Sockets.v4 != INVALID_SOCKET) Sockets.v6 = OpenV6(port, error);
  if (error == 0 && WSAAsyncSelect(Sockets.v4, NotificationWindow(), DiscoveryNotifyMessage, FD_READ) != 0)
    error = WSAGetLastError();
  if (error == 0 && Sockets.v6 != INVALID_SOCKET &&
      WSAAsyncSelect(Sockets.v6, NotificationWindow(), DiscoveryNotifyMessage, FD_READ) != 0)
    CloseOne(Sockets.v6);
  if (error != 0) {
    DiscoverySocketsClose();
    return error;
  }
  Sockets.receiver = receiver;
  Sockets.port = port;
  return 0;
}

void DiscoverySocketsClose() {
  CloseOne(Sockets.v4);
  CloseOne(Sockets.v6);
  Sockets.receiver = nullptr;
}

bool DiscoverySocketsAreOpen() { return Sockets.v4 != INVALID_SOCKET; }

void DiscoveryHandleNotification(WPARAM socket, LPARAM notification) {
  const SOCKET which = static_cast<SOCKET>(socket);
  if (WSAGETSELECTEVENT(notification) != FD_READ || Sockets.receiver == nullptr) return;
  if (which != Sockets.v4 && which != Sockets.v6) return;
  // Each recvfrom would post one more notification while datagrams wait; taken off, the
  // renewed selection below posts one for all that are left.
  WSAAsyncSelect(which, NotificationWindow(), DiscoveryNotifyMessage, 0);
  static char buffer[DiscoveryDatagramLimit + 1];
  for (int i = 0; i < DiscoveryReadsPerNotification; ++i) {
    DiscoverySender from = {};
    from.length = sizeof from.address;
    const int length = recvfrom(which, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from.address),
                                &from.length);
    if (length == SOCKET_ERROR) {
      const int error = WSAGetLastError();
      // A datagram over the buffer, or the ICMP news of an answer that found no one.
      if (error == WSAEMSGSIZE || error == WSAECONNRESET) continue;
      break;
    }
    if (length <= DiscoveryDatagramLimit) Sockets.receiver(buffer, length, from);
    if (Sockets.receiver == nullptr) return;
  }
  WSAAsyncSelect(which, NotificationWindow(), DiscoveryNotifyMessage, FD_READ);
}

void DiscoverySendTo(const DiscoverySender& to, const char* bytes, int length) {
  const SOCKET socket = to.address.ss_family == AF_INET6 ? Sockets.v6 : Sockets.v4;
  if (socket == INVALID_SOCKET) return;
  sendto(socket, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to.address), to.length);
}

static void SendToGroupOn(uint32_t index, const char* bytes, int length) {
  ipv6_mreq membership = {};
  std::memcpy(&membership.ipv6mr_multiaddr, DiscoveryGroupV6, 16);
  membership.ipv6mr_interface = index;
  // Joined already, this fails and changes nothing; an interface that came since joins now.
  setsockopt(Sockets.v6, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&membership),
             sizeof membership);
  sockaddr_in6 group = {};
  group.sin6_family = AF_INET6;
  group.sin6_port = htons(Sockets.port);
  std::memcpy(&group.sin6_addr, DiscoveryGroupV6, 16);
  group.sin6_scope_id = index;
  sendto(Sockets.v6, bytes, length, 0, reinterpret_cast<const sockaddr*>(&group), sizeof group);
}

static void SendToV4(uint32_t address, const char* bytes, int length) {
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(Sockets.port);
  to.sin_addr.s_addr = address;
  sendto(Sockets.v4, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void DiscoverySendToAll(const char* bytes, int length) {
  if (Sockets.v4 == INVALID_SOCKET) return;
  DiscoveryInterface interfaces[DiscoveryInterfaceLimit];
  const int count = DiscoveryInterfacesList(interfaces);
  SendToV4(INADDR_BROADCAST, bytes, length);
  for (int i = 0; i < count; ++i) {
    if (interfaces[i].broadcastV4 != 0) SendToV4(interfaces[i].broadcastV4, bytes, length);
    if (interfaces[i].indexV6 != 0 && Sockets.v6 != INVALID_SOCKET) SendToGroupOn(interfaces[i].indexV6, bytes, length);
  }
}
