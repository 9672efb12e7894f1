// One non-blocking TCP endpoint's lifecycle: init, destroy, reset, bind, listen, connect and
// failure. Its event handler and buffers are in socket_steps.cpp, its selections in
// socket_selection.cpp, the lending of a direction to a worker in endpoint_lending.cpp.
#include <cstdlib>
#include <cstring>
#include "net/endpoint_records.h"
#include "net/socket_close.h"
#include "net/socket_endpoint.h"
#include "net/socket_error_text.h"
#include "net/socket_selection.h"

// Command lines are small and answered one by one; without this, the delayed acknowledgement
// of the peer holds each second small segment for tens of milliseconds (Nagle), which costs
// every small file several such waits.
void EndpointStreamOpened(SOCKET socket) {
  BOOL on = TRUE;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

// Zeroes the whole record without closing or freeing anything, so it must not be run on an
// endpoint that still holds a socket or buffers.
void EndpointInit(SocketEndpoint& endpoint, void (*onClose)(), void (*onAccept)(SOCKET),
                  void (*onConnect)(), void (*onReceive)(uint32_t)) {
  memset(&endpoint, 0, sizeof endpoint);
  endpoint.socket = INVALID_SOCKET;
  endpoint.receiveBudget = ReceiveGrowth;
  endpoint.localAddressV4.sin_family = AF_INET;
  if (gethostname(endpoint.localHostName, sizeof endpoint.localHostName) != 0) {
    strncpy(endpoint.localHostName, "localhost", 255);
    endpoint.localAddressV4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  } else {
    endpoint.localHostName[255] = 0;
    unsigned long address = inet_addr(endpoint.localHostName);
    // inet_addr understands only dotted numbers, so an ordinary host name ends up here and is
    // looked up. If the lookup yields no IPv4 address, INADDR_NONE stays as the local address.
    if (address == INADDR_NONE) {
      hostent* host = gethostbyname(endpoint.localHostName);
      if (host && host->h_addrtype == AF_INET && host->h_addr_list && host->h_addr_list[0])
        memcpy(&address, host->h_addr_list[0], 4);
    }
    endpoint.localAddressV4.sin_addr.s_addr = address;
  }
  endpoint.onClose = onClose;
  endpoint.onAccept = onAccept;
  endpoint.onConnect = onConnect;
  endpoint.onReceive = onReceive;
  endpoint.onError = ReportSocketError;
  // Registered last, when the callbacks are in place. SendMessageA returns only after the window
  // has processed the message.
  SendMessageA(NotificationWindow(), RegisterEndpointMessage, reinterpret_cast<WPARAM>(&endpoint), 0);
}

// The workers stop before their socket closes; each reclaim takes its direction back. Then
// the threads they keep between files end with the connection.
static void ReclaimLent(SocketEndpoint& endpoint) {
  if ((endpoint.lent & LentReading) && endpoint.reclaimReading) endpoint.reclaimReading();
  if ((endpoint.lent & LentWriting) && endpoint.reclaimWriting) endpoint.reclaimWriting();
  // Also drops HeldReading, which has no reclaim function of its own.
  endpoint.lent = 0;
  // The slots are not cleared here, so the same functions run again at the next reset or destroy
  // and must cope with having nothing to end.
  for (auto end : endpoint.onReset)
    if (end) end();
}

void EndpointDestroy(SocketEndpoint& endpoint) {
  ReclaimLent(endpoint);
  EndpointRecordsEnd(endpoint);
  endpoint.lastError = 0;
  endpoint.closeError = 0;
  free(endpoint.sendBuffer);
  free(endpoint.receiveBuffer);
  endpoint.sendBuffer = nullptr;
  endpoint.receiveBuffer = nullptr;
  endpoint.sendLength = 0;
  endpoint.receiveLength = 0;
  endpoint.speedHistory.sentSecondsCount = 0;
  endpoint.speedHistory.receivedSecondsCount = 0;
  endpoint.speedHistory.bytesSentThisSecond = 0;
  endpoint.speedHistory.bytesReceivedThisSecond = 0;
  endpoint.onError = nullptr;
  endpoint.onClose = nullptr;
  endpoint.onAccept = nullptr;
  endpoint.onConnect = nullptr;
  endpoint.onReceive = nullptr;
  SendMessageA(NotificationWindow(), UnregisterEndpointMessage, reinterpret_cast<WPARAM>(&endpoint), 0);
}

void EndpointReset(SocketEndpoint& endpoint) {
  ReclaimLent(endpoint);
  endpoint.lastError = 0;
  SelectionForget(endpoint);
  if (endpoint.socket != INVALID_SOCKET) SocketClose(endpoint.socket, EndpointHasBytesToSend(endpoint));
  EndpointRecordsEnd(endpoint);
  endpoint.socket = INVALID_SOCKET;
  free(endpoint.sendBuffer);
  free(endpoint.receiveBuffer);
  endpoint.sendBuffer = nullptr;
  endpoint.receiveBuffer = nullptr;
  memset(endpoint.remoteHost, 0, sizeof endpoint.remoteHost);
  memset(&endpoint.remoteAddressV4, 0, sizeof endpoint.remoteAddressV4);
  memset(&endpoint.remoteAddressV6, 0, sizeof endpoint.remoteAddressV6);
  endpoint.remotePort = 0;
  endpoint.state = Closed;
  endpoint.sendLength = 0;
  endpoint.receiveLength = 0;
}

// Both local addresses are prepared because the family is known only once the socket exists. IPv6
// is tried first, and IPv4 serves where no IPv6 socket can be made.
int EndpointBind(SocketEndpoint& endpoint, uint16_t port) {
  if (endpoint.state != Closed) {
    endpoint.lastError = ErrorWrongState;
    return 0;
  }
  memset(&endpoint.localAddressV4, 0, sizeof endpoint.localAddressV4);
  memset(&endpoint.localAddressV6, 0, sizeof endpoint.localAddressV6);
  endpoint.localAddressV4.sin_family = AF_INET;
  endpoint.localAddressV4.sin_port = htons(port);
  endpoint.localAddressV4.sin_addr.s_addr = htonl(INADDR_ANY);
  endpoint.localAddressV6.sin6_family = AF_INET6;
  endpoint.localAddressV6.sin6_port = htons(port);
  bool isV6 = true;
  if (endpoint.socket == INVALID_SOCKET) {
    endpoint.socket = socket(AF_INET6, SOCK_STREAM, 0);
    if (endpoint.socket == INVALID_SOCKET) {
      isV6 = false;
      endpoint.socket = socket(AF_INET, SOCK_STREAM, 0);
    }
    if (endpoint.socket == INVALID_SOCKET) {
      endpoint.lastError = WSAGetLastError();
      return 0;
    }
  } else {
    // A failed bind leaves its socket open with the state still Closed, so a retry arrives here
    // and must ask which family that socket has. If the question fails, IPv6 is assumed.
    WSAPROTOCOL_INFOA info;
    int length = sizeof info;
    if (getsockopt(endpoint.socket, SOL_SOCKET, SO_PROTOCOL_INFOA, reinterpret_cast<char*>(&info),
                   &length) == 0)
      isV6 = info.iAddressFamily == AF_INET6;
  }
  int result;
  if (isV6) {
    // One dual-stack socket serves IPv4 and IPv6 peers.
    DWORD v6Only = 0;
    // Windows makes IPv6 sockets IPv6-only by default, and the option has to change before bind.
    // IPv4 peers then arrive with mapped addresses, which StorePeerAddress turns back into IPv4.
    setsockopt(endpoint.socket, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&v6Only),
               sizeof v6Only);
    result = bind(endpoint.socket, reinterpret_cast<sockaddr*>(&endpoint.localAddressV6),
                  sizeof endpoint.localAddressV6);
  } else {
    result = bind(endpoint.socket, reinterpret_cast<sockaddr*>(&endpoint.localAddressV4),
                  sizeof endpoint.localAddressV4);
  }
  if (result != 0) {
    endpoint.lastError = WSAGetLastError();
    return 0;
  }
  endpoint.state = Bound;
  return 1;
}

int EndpointListen(SocketEndpoint& endpoint) {
  // Closed is allowed as well as Bound, provided that a socket is already there.
  if ((endpoint.state != Closed && endpoint.state != Bound) || endpoint.socket == INVALID_SOCKET) {
    endpoint.lastError = ErrorWrongState;
    return 0;
  }
  // Selected before listen, so the notification is already arranged when the first peer can
  // arrive.
  if (EndpointSelect(endpoint, FD_ACCEPT) != 0) {
    endpoint.lastError = WSAGetLastError();
    return 0;
  }
  if (listen(endpoint.socket, 5) != 0) {
    int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) {
      endpoint.lastError = error;
      return 0;
    }
  }
  endpoint.lastError = 0;
  endpoint.state = Listening;
  return 1;
}

// Fills the two remote address slots from the name; IPv4 is the one connected to when both exist.
static int ResolveRemoteHost(SocketEndpoint& endpoint) {
  // Asking for TCP streams only keeps the same address from being listed once per socket type. No
  // service name is passed, so the port is filled in by hand below.
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  if (getaddrinfo(endpoint.remoteHost, nullptr, &hints, &list) != 0) {
    endpoint.lastError = WSAGetLastError();
    return 0;
  }
  for (addrinfo* entry = list; entry; entry = entry->ai_next) {
    // The first address of each family wins. A slot counts as free only while its family is zero,
    // so both must be clear on entry, as EndpointInit and EndpointReset leave them; otherwise an
    // earlier address would be kept.
    if (entry->ai_family == AF_INET && entry->ai_addrlen == sizeof(sockaddr_in) &&
        endpoint.remoteAddressV4.sin_family == 0) {
      memcpy(&endpoint.remoteAddressV4, entry->ai_addr, sizeof(sockaddr_in));
      endpoint.remoteAddressV4.sin_port = htons(endpoint.remotePort);
    } else if (entry->ai_family == AF_INET6 && entry->ai_addrlen == sizeof(sockaddr_in6) &&
               endpoint.remoteAddressV6.sin6_family == 0) {
      memcpy(&endpoint.remoteAddressV6, entry->ai_addr, sizeof(sockaddr_in6));
      endpoint.remoteAddressV6.sin6_port = htons(endpoint.remotePort);
    }
  }
  freeaddrinfo(list);
  if (endpoint.remoteAddressV4.sin_family == 0 && endpoint.remoteAddressV6.sin6_family == 0) {
    endpoint.lastError = ErrorNoAddress;
    return 0;
  }
  return 1;
}

// Needs remoteHost and remotePort set beforehand. A result of 1 means only that the attempt has
// begun; its outcome comes later as an FD_CONNECT notification. The name lookup itself blocks the
// calling thread.
int EndpointConnect(SocketEndpoint& endpoint) {
  if (endpoint.state != Closed && endpoint.state != Bound) {
    endpoint.lastError = ErrorWrongState;
    return 0;
  }
  endpoint.state = Resolving;
  // From here on a failure leaves the state at Resolving or Resolved, and another attempt is
  // refused with ErrorWrongState until EndpointReset brings the endpoint back to Closed.
  if (!ResolveRemoteHost(endpoint)) return 0;
  endpoint.state = Resolved;
  bool useV4 = endpoint.remoteAddressV4.sin_family != 0;
  // A socket left by EndpointBind is used as it is, which keeps its local port.
  if (endpoint.socket == INVALID_SOCKET) {
    endpoint.socket = socket(useV4 ? AF_INET : AF_INET6, SOCK_STREAM, 0);
    if (endpoint.socket == INVALID_SOCKET) {
      endpoint.lastError = WSAGetLastError();
      return 0;
    }
  }
  // Must come before connect, so that the result of the attempt has a window message to arrive by.
  if (EndpointSelect(endpoint, FD_CONNECT) != 0) {
    endpoint.lastError = WSAGetLastError();
    return 0;
  }
  int result = useV4 ? connect(endpoint.socket, reinterpret_cast<sockaddr*>(&endpoint.remoteAddressV4),
                               sizeof endpoint.remoteAddressV4)
                     : connect(endpoint.socket, reinterpret_cast<sockaddr*>(&endpoint.remoteAddressV6),
                               sizeof endpoint.remoteAddressV6);
  if (result != 0) {
    int error = WSAGetLastError();
    // WSAEWOULDBLOCK is the normal answer of a non-blocking connect that is still under way, not a
    // failure.
    if (error != WSAEWOULDBLOCK) {
      endpoint.lastError = error;
      return 0;
    }
  }
  endpoint.state = Connecting;
  return 1;
}

// State and code are stored before the callback, so the handler can read them and may even reset
// the endpoint, as nothing is touched afterwards. The socket and buffers stay until EndpointReset.
// After EndpointDestroy there is no handler and the failure is only recorded.
void EndpointFail(SocketEndpoint& endpoint, uint32_t code) {
  endpoint.state = Failed;
  endpoint.lastError = code;
  if (endpoint.onError) endpoint.onError(code);
}
