// Accepting incoming connections: the pending accepted socket, the peer's address as it is
// stored (IPv4-mapped peers as IPv4) and its adoption into an endpoint record.
#include <cstring>
#include "net/pending_accept.h"
#include "net/socket_selection.h"

// Takes a connection from a listening socket, parks it in one static slot and offers it to the
// accept callback. EndpointAcceptSteps selects its notifications and stores the peer's address
// before calling onAccept; a handler that wants the connection calls EndpointAdopt on a closed
// endpoint before it returns. An empty slot afterwards means the connection was claimed, otherwise
// it is closed. Of the two address members just one is filled for a peer, and a zero family marks
// the other as unused.
struct PendingAcceptRecord {
  SOCKET socket;
  UINT message;  // its notification message
  // One 44-byte block, zeroed before each accept.
  struct {
    sockaddr_in v4;
    sockaddr_in6 v6;
  } address;
};
static PendingAcceptRecord Pending = {INVALID_SOCKET, 0, {}};

// Empties the slot without closing the socket. When this happens inside onAccept,
// EndpointAcceptSteps takes the connection as claimed, so the socket is then the caller's to
// close.
void PendingAcceptClear() {
  Pending.socket = INVALID_SOCKET;
  memset(&Pending.address, 0, sizeof Pending.address);
}

SOCKET PendingAcceptSocket() { return Pending.socket; }

// Ports are left out of the comparison, since each connection from the same host usually comes
// from a different one.
bool PendingAcceptFromPeerOf(const SocketEndpoint& endpoint) {
  if (Pending.address.v6.sin6_family != 0)
    return endpoint.remoteAddressV6.sin6_family == AF_INET6 &&
           memcmp(&endpoint.remoteAddressV6.sin6_addr, &Pending.address.v6.sin6_addr, sizeof(in6_addr)) == 0 &&
           endpoint.remoteAddressV6.sin6_scope_id == Pending.address.v6.sin6_scope_id;
  return Pending.address.v4.sin_family == AF_INET && endpoint.remoteAddressV6.sin6_family == 0 &&
         endpoint.remoteAddressV4.sin_family == AF_INET &&
         endpoint.remoteAddressV4.sin_addr.s_addr == Pending.address.v4.sin_addr.s_addr;
}

static void CloseAccepted(SOCKET socket) {
  shutdown(socket, SD_BOTH);
  closesocket(socket);
}

static bool IsV4Mapped(const in6_addr& address) {
  static const uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return memcmp(&address, prefix, sizeof prefix) == 0;
}

static void StorePeerAddress(const sockaddr_storage& peer) {
  if (peer.ss_family == AF_INET6) {
    const sockaddr_in6& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
    if (IsV4Mapped(v6.sin6_addr)) {
      Pending.address.v4.sin_family = AF_INET;
      Pending.address.v4.sin_port = v6.sin6_port;
      memcpy(&Pending.address.v4.sin_addr, reinterpret_cast<const uint8_t*>(&v6.sin6_addr) + 12, 4);
    } else {
      Pending.address.v6 = v6;
    }
  } else if (peer.ss_family == AF_INET) {
    Pending.address.v4 = reinterpret_cast<const sockaddr_in&>(peer);
  }
}

void EndpointAcceptSteps(SocketEndpoint& endpoint) {
  if (Pending.socket == INVALID_SOCKET) {
    sockaddr_storage peer = {};
    int length = sizeof(sockaddr_in6);
    SOCKET accepted = accept(endpoint.socket, reinterpret_cast<sockaddr*>(&peer), &length);
    if (accepted != INVALID_SOCKET) {
      // StorePeerAddress fills one member only, so a family left from an earlier peer would make
      // this one look like that peer.
      memset(&Pending.address, 0, sizeof Pending.address);
      UINT message = EndpointTakeNotifyMessage();
      // An accepted socket inherits the listening socket's selection; this replaces it with its
      // own message and events.
      if (WSAAsyncSelect(accepted, NotificationWindow(), message, FD_READ | FD_CLOSE) != 0) {
        CloseAccepted(accepted);
      } else {
        Pending.socket = accepted;
        Pending.message = message;
        EndpointStreamOpened(accepted);
        StorePeerAddress(peer);
        if (endpoint.onAccept) endpoint.onAccept(accepted);
        // Adopted: the listening endpoint may by now be the connected one.
        if (Pending.socket == INVALID_SOCKET) return;
        CloseAccepted(accepted);
        Pending.socket = INVALID_SOCKET;
      }
    }
  }
  // Reached when the slot was taken, accept or the selection failed, or the callback declined. The
  // state is tested because the callback may have changed it.
  if (endpoint.state == Listening) endpoint.state = ListenTurnedAway;
}

int EndpointAdopt(SocketEndpoint& endpoint, SOCKET socket) {
  // Only the very socket in the slot is accepted, so the address copied below belongs to it.
  if (endpoint.state != Closed || socket == INVALID_SOCKET || socket != Pending.socket) {
    endpoint.lastError = ErrorWrongState;
    return 0;
  }
  endpoint.socket = socket;
  endpoint.remoteAddressV4 = Pending.address.v4;
  endpoint.remoteAddressV6 = Pending.address.v6;
  // RemoteAddressText reads the endpoint's address fields, so they must be copied first.
  strncpy(endpoint.remoteHost, RemoteAddressText(endpoint), 255);
  endpoint.remoteHost[255] = 0;
  Pending.socket = INVALID_SOCKET;
  EndpointNoteSelected(endpoint, FD_READ | FD_CLOSE, Pending.message);
  endpoint.state = Connected;
  return 1;
}
