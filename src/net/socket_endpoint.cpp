// One non-blocking TCP endpoint: its lifecycle (init, reset, bind, listen, connect) and its
// event handler, which moves bytes between the socket and the endpoint's two buffers.
#include <cstdlib>
#include <cstring>
#include "connection/connection.h"
#include "net/pending_accept.h"
#include "net/socket_endpoint.h"

// What was last selected on each endpoint's socket. Every WSAAsyncSelect is a costly call
// (tens of microseconds under Wine, a kernel transition on Windows) and a socket that is
// read at full speed would otherwise pay for two of them per read notification.
struct Selection {
  const SocketEndpoint* endpoint;
  SOCKET socket;
  UINT message;  // the notification message of this socket, taken when it was first selected
  long events;
  // An FD_WRITE notification will come without another selection: one was selected and not
  // yet handled, or the last send was refused with WSAEWOULDBLOCK, which re-enables it.
  bool writeComing;
};
static Selection Selections[2];

static Selection& SelectionOf(const SocketEndpoint& endpoint) {
  for (Selection& selection : Selections)
    if (selection.endpoint == &endpoint) return selection;
  for (Selection& selection : Selections)
    if (selection.endpoint == nullptr) {
      selection.endpoint = &endpoint;
      selection.socket = INVALID_SOCKET;
      return selection;
    }
  // Only the two channels exist; any other endpoint (tests) shares the last slot.
  Selections[1] = Selection{&endpoint, INVALID_SOCKET, 0, 0, false};
  return Selections[1];
}

static void SelectionForget(const SocketEndpoint& endpoint) {
  Selection& selection = SelectionOf(endpoint);
  selection.socket = INVALID_SOCKET;
  selection.message = 0;
  selection.events = 0;
  selection.writeComing = false;
}

// Winsock gives a new socket the handle of one closed a moment ago, and notifications posted
// for the closed one may still wait in the queue; each socket's own message tells them apart.
// A late notification would have to wait through 256 newer sockets to be taken for another's.
UINT EndpointTakeNotifyMessage() {
  static UINT next = 0;
  UINT message = SocketNotifyFirst + next;
  next = (next + 1) % SocketNotifyCount;
  return message;
}

bool IsSocketNotification(UINT message) {
  return message >= SocketNotifyFirst && message < SocketNotifyFirst + SocketNotifyCount;
}

bool EndpointOwnsNotification(const SocketEndpoint& endpoint, UINT message, WPARAM socket) {
  const Selection& selection = SelectionOf(endpoint);
  return endpoint.socket != INVALID_SOCKET && endpoint.socket == static_cast<SOCKET>(socket) &&
         selection.socket == endpoint.socket && selection.message == message;
}

void EndpointNoteSelected(const SocketEndpoint& endpoint, long events, UINT message) {
  Selection& selection = SelectionOf(endpoint);
  selection.socket = endpoint.socket;
  selection.message = message;
  selection.events = events;
  selection.writeComing = false;
}

// A selection equal to the one in force is skipped: FD_READ and FD_ACCEPT are re-enabled by
// the recv or accept that each notification makes, FD_CLOSE stays armed, so asking again
// changes nothing. FD_WRITE is re-enabled only by a refused send, so a selection with it is
// made again unless a write notification is already on its way.
static int Select(SocketEndpoint& endpoint, long events) {
  if (endpoint.lent & NotReadHere) events &= ~long(FD_READ | FD_CLOSE);
  if (endpoint.lent & LentWriting) events &= ~long(FD_WRITE);
  Selection& selection = SelectionOf(endpoint);
  bool sameSocket = selection.socket == endpoint.socket && endpoint.socket != INVALID_SOCKET;
  if (sameSocket && selection.events == events && (!(events & FD_WRITE) || selection.writeComing))
    return 0;
  UINT message = sameSocket ? selection.message : EndpointTakeNotifyMessage();
  int result = WSAAsyncSelect(endpoint.socket, NotificationWindow(), message, events);
  if (result == 0) {
    selection.socket = endpoint.socket;
    selection.message = message;
    selection.events = events;
    selection.writeComing = (events & FD_WRITE) != 0;
  } else {
    SelectionForget(endpoint);
  }
  return result;
}

// Command lines are small and answered one by one; without this, the delayed acknowledgement
// of the peer holds each second small segment for tens of milliseconds (Nagle), which costs
// every small file several such waits.
static void SendWithoutDelay(SOCKET socket) {
  BOOL on = TRUE;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

void EndpointStreamOpened(SOCKET socket) { SendWithoutDelay(socket); }

// A size that overflows 32 bits asks for the largest block, which fails.
static uint32_t GrownSize(uint32_t held, uint32_t extra) {
  return held > UINT32_MAX - extra ? UINT32_MAX : held + extra;
}

void EndpointInit(SocketEndpoint& endpoint, void (*onClose)(), void (*onAccept)(SOCKET),
                  void (*onConnect)(), void (*onReceive)(uint32_t)) {
  memset(&endpoint, 0, sizeof endpoint);
  endpoint.socket = INVALID_SOCKET;
  endpoint.localAddressV4.sin_family = AF_INET;
  if (gethostname(endpoint.localHostName, sizeof endpoint.localHostName) != 0) {
    strncpy(endpoint.localHostName, "localhost", 255);
    endpoint.localAddressV4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  } else {
    endpoint.localHostName[255] = 0;
    unsigned long address = inet_addr(endpoint.localHostName);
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
  SendMessageA(NotificationWindow(), RegisterEndpointMessage, reinterpret_cast<WPARAM>(&endpoint), 0);
}

// The workers stop before their socket closes; each reclaim takes its direction back.
static void ReclaimLent(SocketEndpoint& endpoint) {
  if ((endpoint.lent & LentReading) && endpoint.reclaimReading) endpoint.reclaimReading();
  if ((endpoint.lent & LentWriting) && endpoint.reclaimWriting) endpoint.reclaimWriting();
  endpoint.lent = 0;
}

void EndpointDestroy(SocketEndpoint& endpoint) {
  ReclaimLent(endpoint);
  endpoint.lastError = 0;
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
  if (endpoint.socket != INVALID_SOCKET) {
    shutdown(endpoint.socket, SD_BOTH);
    closesocket(endpoint.socket);
  }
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
  if ((endpoint.state != Closed && endpoint.state != Bound) || endpoint.socket == INVALID_SOCKET) {
    endpoint.lastError = ErrorWrongState;
    return 0;
  }
  if (Select(endpoint, FD_ACCEPT) != 0) {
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

int EndpointConnect(SocketEndpoint& endpoint) {
  if (endpoint.state != Closed && endpoint.state != Bound) {
    endpoint.lastError = ErrorWrongState;
    return 0;
  }
  endpoint.state = Resolving;
  if (!ResolveRemoteHost(endpoint)) return 0;
  endpoint.state = Resolved;
  bool useV4 = endpoint.remoteAddressV4.sin_family != 0;
  if (endpoint.socket == INVALID_SOCKET) {
    endpoint.socket = socket(useV4 ? AF_INET : AF_INET6, SOCK_STREAM, 0);
    if (endpoint.socket == INVALID_SOCKET) {
      endpoint.lastError = WSAGetLastError();
      return 0;
    }
  }
  if (Select(endpoint, FD_CONNECT) != 0) {
    endpoint.lastError = WSAGetLastError();
    return 0;
  }
  int result = useV4 ? connect(endpoint.socket, reinterpret_cast<sockaddr*>(&endpoint.remoteAddressV4),
                               sizeof endpoint.remoteAddressV4)
                     : connect(endpoint.socket, reinterpret_cast<sockaddr*>(&endpoint.remoteAddressV6),
                               sizeof endpoint.remoteAddressV6);
  if (result != 0) {
    int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK) {
      endpoint.lastError = error;
      return 0;
    }
  }
  endpoint.state = Connecting;
  return 1;
}

void EndpointFail(SocketEndpoint& endpoint, uint32_t code) {
  endpoint.state = Failed;
  endpoint.lastError = code;
  if (endpoint.onError) endpoint.onError(code);
}

// Takes at most ReceiveGrowth bytes per notification, asking recv for the whole remaining
// budget at once: each call is costly, and a second one would nearly always find nothing.
// FD_READ stays selected while reading: the one recv of a notification re-enables it, so
// bytes left in the socket bring exactly one further notification, as a re-selection would,
// without the two selections per notification. false when the endpoint failed.
static bool ReadSteps(SocketEndpoint& endpoint) {
  uint32_t size = GrownSize(endpoint.receiveLength, ReceiveGrowth);
  char* grown = size == UINT32_MAX ? nullptr : static_cast<char*>(realloc(endpoint.receiveBuffer, size));
  if (!grown) {
    free(endpoint.receiveBuffer);
    endpoint.receiveBuffer = nullptr;
    endpoint.receiveLength = 0;
    EndpointFail(endpoint, ErrorOutOfMemory);
    return false;
  }
  endpoint.receiveBuffer = grown;
  uint32_t budget = ReceiveGrowth;
  while (budget > 0) {
    int received = recv(endpoint.socket, endpoint.receiveBuffer + endpoint.receiveLength,
                        static_cast<int>(budget), 0);
    if (received == SOCKET_ERROR) {
      int error = WSAGetLastError();
      if (error == WSAEWOULDBLOCK) {
        endpoint.lastError = 0;
        break;
      }
      EndpointFail(endpoint, error);
      return false;
    }
    if (received == 0) break;
    endpoint.receiveLength += received;
    endpoint.speedHistory.bytesReceivedThisSecond += received;
    bool filled = static_cast<uint32_t>(received) == budget;
    budget -= received;
    if (!filled) break;
  }
  if (endpoint.receiveLength != 0 && endpoint.onReceive) endpoint.onReceive(endpoint.receiveLength);
  return true;
}

// Takes what the socket accepted off the front of the send buffer.
static void SentFromFront(SocketEndpoint& endpoint, int sent) {
  endpoint.speedHistory.bytesSentThisSecond += sent;
  endpoint.sendLength -= sent;
  if (endpoint.sendLength) memmove(endpoint.sendBuffer, endpoint.sendBuffer + sent, endpoint.sendLength);
}

static bool WriteSteps(SocketEndpoint& endpoint) {
  Selection& selection = SelectionOf(endpoint);
  selection.writeComing = false;
  if (endpoint.sendLength == 0) return true;
  int sent = send(endpoint.socket, endpoint.sendBuffer, static_cast<int>(endpoint.sendLength), 0);
  if (sent == SOCKET_ERROR) {
    int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) {
      endpoint.lastError = 0;
      selection.writeComing = true;
      return true;
    }
    EndpointFail(endpoint, error);
    return false;
  }
  SentFromFront(endpoint, sent);
  return true;
}

static void ClosingSelection(SocketEndpoint& endpoint) {
  Select(endpoint, FD_READ | FD_CLOSE | (endpoint.sendLength ? FD_WRITE : 0));
}

void EndpointHandleEvent(SocketEndpoint& endpoint, LPARAM notification) {
  uint32_t event = WSAGETSELECTEVENT(notification);
  uint32_t error = WSAGETSELECTERROR(notification);
  // Notifications queued before a direction was lent belong to its worker now.
  if (endpoint.lent & NotReadHere) event &= ~uint32_t(FD_READ | FD_CLOSE);
  if (endpoint.lent & LentWriting) event &= ~uint32_t(FD_WRITE);
  if (endpoint.lent && event == 0) return;
  if (event & FD_CLOSE) {
    endpoint.state = ClosedByPeer;
    if (endpoint.onClose) endpoint.onClose();
    return;
  }
  if (error != 0) EndpointFail(endpoint, error);
  if (endpoint.state == Failed) return;
  if (event & FD_ACCEPT) {
    EndpointAcceptSteps(endpoint);
    return;
  }
  if (event & FD_CONNECT) {
    Select(endpoint, FD_READ | FD_CLOSE);
    SendWithoutDelay(endpoint.socket);
    if (endpoint.state == Connecting) {
      endpoint.state = Connected;
      if (endpoint.onConnect) endpoint.onConnect();
    }
    return;
  }
  if (event & FD_READ) {
    if (!ReadSteps(endpoint)) return;
    // onReceive may have reset the endpoint (a protocol error does not, but be safe).
    if (endpoint.socket != INVALID_SOCKET) ClosingSelection(endpoint);
    return;
  }
  if (event & FD_WRITE) {
    if (!WriteSteps(endpoint)) return;
    ClosingSelection(endpoint);
  }
}

int EndpointReserveSend(SocketEndpoint& endpoint, uint32_t extra) {
  uint32_t size = GrownSize(endpoint.sendLength, extra);
  char* grown = size == UINT32_MAX ? nullptr : static_cast<char*>(realloc(endpoint.sendBuffer, size ? size : 1));
  if (!grown) {
    endpoint.lastError = ErrorOutOfMemory;
    return 0;
  }
  endpoint.sendBuffer = grown;
  return 1;
}

void EndpointSelectAll(SocketEndpoint& endpoint) { Select(endpoint, FD_READ | FD_WRITE | FD_CLOSE); }

// Under Wine a write notification costs two selections and a trip through the message queue
// (about 0.2 ms), three times per small file on each side. The socket is asked first; a
// refused or failed send leaves the bytes to the write notification, whose handler reports
// a failure as it always has.
void EndpointSendSoon(SocketEndpoint& endpoint) {
  const Selection& selection = SelectionOf(endpoint);
  bool mayAsk = endpoint.state == Connected && endpoint.socket != INVALID_SOCKET &&
                selection.socket == endpoint.socket && !selection.writeComing &&
                !(endpoint.lent & LentWriting) && endpoint.sendLength != 0;
  if (mayAsk) {
    int sent = send(endpoint.socket, endpoint.sendBuffer, static_cast<int>(endpoint.sendLength), 0);
    if (sent > 0) SentFromFront(endpoint, sent);
    if (endpoint.sendLength == 0) return;
  }
  EndpointSelectAll(endpoint);
}

void EndpointConsume(SocketEndpoint& endpoint, uint32_t count) {
  if (count > endpoint.receiveLength) count = endpoint.receiveLength;
  endpoint.receiveLength -= count;
  if (endpoint.receiveLength) memmove(endpoint.receiveBuffer, endpoint.receiveBuffer + count, endpoint.receiveLength);
}

void EndpointLend(SocketEndpoint& endpoint, EndpointDirection direction, void (*reclaim)()) {
  endpoint.lent |= direction;
  if (direction == LentReading) endpoint.reclaimReading = reclaim;
  else endpoint.reclaimWriting = reclaim;
  ClosingSelection(endpoint);
}

// Bytes or a close that came meanwhile are notified again by the renewed selection.
static void RenewSelection(SocketEndpoint& endpoint) {
  if (endpoint.socket != INVALID_SOCKET && endpoint.state == Connected) {
    SelectionOf(endpoint).events = 0;
    ClosingSelection(endpoint);
  }
}

void EndpointTakeBack(SocketEndpoint& endpoint, EndpointDirection direction) {
  if (!(endpoint.lent & direction)) return;
  endpoint.lent &= ~direction;
  if (direction == LentReading) endpoint.reclaimReading = nullptr;
  else endpoint.reclaimWriting = nullptr;
  RenewSelection(endpoint);
}

// No selection is made here: the read notifications that still come are left unread (a recv
// is what re-enables them), and the selection after the read that held back leaves them out.
void EndpointHoldReading(SocketEndpoint& endpoint) { endpoint.lent |= HeldReading; }

void EndpointResumeReading(SocketEndpoint& endpoint) {
  if (!(endpoint.lent & HeldReading)) return;
  endpoint.lent &= ~HeldReading;
  RenewSelection(endpoint);
}

void WaitForSocket(SOCKET socket, bool forWriting, unsigned milliseconds) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(socket, &set);
  timeval wait = {0, long(milliseconds) * 1000};
  select(0, forWriting ? nullptr : &set, forWriting ? &set : nullptr, nullptr, &wait);
}
