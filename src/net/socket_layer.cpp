// The socket layer's process-wide part: the hidden "WinsockProc" window that Winsock posts
// its notifications to, the registration of the two endpoints and the 1-second speed timer.
#include "net/socket_endpoint.h"
#include "net/pending_accept.h"
#include "net/worker_reports.h"
#include "net/discovery_socket.h"

// Holds the two endpoints and dispatches the messages of the hidden window. Endpoints join and
// leave a small list by window message, and that list decides whose sockets get notifications,
// whose speed history the timer advances and who is polled for a lost peer. The list has no lock:
// it changes only inside the window procedure, which Windows runs on the thread that created the
// window. SocketLayerStart has to succeed before sockets are used.
SocketEndpoint CommandChannel;
SocketEndpoint DataChannel;

// Entries 0 to registeredCount - 1 are valid and lie without gaps; a slot past the count may hold
// an old pointer and is not read.
struct SocketLayerRecord {
  SocketEndpoint* registered[2];
  int registeredCount;
  UINT_PTR speedTimer;
  bool winsockStarted;
};
static SocketLayerRecord Layer;

int SocketLayerStart() {
  PendingAcceptClear();
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = NotificationWindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = "WinsockProc";
  // Fails if the class name is already registered in this process, and the start then ends before
  // a window exists.
  if (!RegisterClassA(&windowClass)) return 0;
  HWND window = CreateWindowExA(0, "WinsockProc", nullptr, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  NotificationWindowSet(window);
  if (!window) return 0;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
  // With no callback given, the ticks arrive as WM_TIMER in NotificationWindowProc. Being set
  // after WSAStartup, the timer does not run when the start has failed.
  Layer.speedTimer = SetTimer(window, 1, 1000, nullptr);
  Layer.winsockStarted = true;
  return 1;
}

void SocketLayerStop() {
  // Comes first because sockets have to be closed while Winsock is still up. The fields cleared
  // below make a second stop skip the timer and WSACleanup.
  DiscoverySocketsClose();
  if (Layer.speedTimer) {
    KillTimer(NotificationWindow(), Layer.speedTimer);
    Layer.speedTimer = 0;
  }
  if (Layer.winsockStarted) {
    WSACleanup();
    Layer.winsockStarted = false;
  }
}

// A notification for a socket that is no longer an endpoint's own is dropped.
static LRESULT OnSocketNotify(UINT message, WPARAM socket, LPARAM notification) {
  for (int i = 0; i < Layer.registeredCount; ++i) {
    if (EndpointOwnsNotification(*Layer.registered[i], message, socket)) {
      EndpointHandleEvent(*Layer.registered[i], notification);
      break;
    }
  }
  return 0;
}

void SocketLayerNoticeLostPeers() {
  fd_set readable;
  FD_ZERO(&readable);
  for (int i = 0; i < Layer.registeredCount; ++i)
    if (Layer.registered[i]->state == Connected && !(Layer.registered[i]->lent & NotReadHere))
      FD_SET(Layer.registered[i]->socket, &readable);
  timeval now = {0, 0};
  // Winsock's select fails on an empty set, hence the count check; the zero timeout makes this a
  // poll that does not block the window thread.
  if (readable.fd_count == 0 || select(0, &readable, nullptr, nullptr, &now) <= 0) return;
  for (int i = 0; i < Layer.registeredCount; ++i) {
    SocketEndpoint& endpoint = *Layer.registered[i];
    // Tested again because handling the first endpoint's close runs its onClose, which may have
    // changed the other endpoint since the set was filled.
    if (endpoint.state != Connected || (endpoint.lent & NotReadHere) ||
        !FD_ISSET(endpoint.socket, &readable))
      continue;
    // Readable with nothing to read: the peer's FIN or reset is all that is left.
    u_long waiting = 0;
    // With 5 bytes unread, say, the endpoint is left alone so that they are read first; a later
    // call finds 0 and reports the close.
    if (ioctlsocket(endpoint.socket, FIONREAD, &waiting) == 0 && waiting != 0) continue;
    // The bare event leaves the error half of the notification 0, so the handler peeks at the
    // socket to tell a reset from an orderly close.
    EndpointHandleEvent(endpoint, FD_CLOSE);
  }
}

static LRESULT OnRegister(SocketEndpoint* endpoint) {
  // A repeated registration succeeds without a second entry, which would advance the endpoint's
  // history twice per tick.
  for (int i = 0; i < Layer.registeredCount; ++i)
    if (Layer.registered[i] == endpoint) return 1;
  if (Layer.registeredCount == 2) return 0;
  Layer.registered[Layer.registeredCount++] = endpoint;
  return 1;
}

static LRESULT OnUnregister(SocketEndpoint* endpoint) {
  for (int i = 0; i < Layer.registeredCount; ++i) {
    if (Layer.registered[i] != endpoint) continue;
    // Closes the gap: removing the first of two moves the second to index 0 and leaves a count of
    // 1.
    for (int j = i; j + 1 < Layer.registeredCount; ++j) Layer.registered[j] = Layer.registered[j + 1];
    --Layer.registeredCount;
    break;
  }
  return 1;
}

// Shifts one direction's history: the oldest second drops out once ten are held.
static void ShiftHistory(int32_t& count, uint32_t& thisSecond, uint32_t slots[10]) {
  // With ten held, slots 1 to 9 move to 0 to 8, the new second goes into slot 9 and the count
  // returns to 10. The newest value is thus at count - 1.
  if (count == 10) {
    for (int i = 0; i < 9; ++i) slots[i] = slots[i + 1];
    count = 9;
  }
  slots[count] = thisSecond;
  if (count < 10) ++count;
  thisSecond = 0;
}

static LRESULT OnSpeedTimer() {
  for (int i = 0; i < Layer.registeredCount; ++i) {
    SpeedHistory& history = Layer.registered[i]->speedHistory;
    ShiftHistory(history.sentSecondsCount, history.bytesSentThisSecond, history.sentPerSecond);
    ShiftHistory(history.receivedSecondsCount, history.bytesReceivedThisSecond,
                 history.receivedPerSecond);
  }
  return 0;
}

LRESULT CALLBACK NotificationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Tested before the switch because socket notifications span 256 message numbers, 1040 to 1295.
  if (IsSocketNotification(message)) return OnSocketNotify(message, wParam, lParam);
  switch (message) {
    case RegisterEndpointMessage: return OnRegister(reinterpret_cast<SocketEndpoint*>(wParam));
    case UnregisterEndpointMessage: return OnUnregister(reinterpret_cast<SocketEndpoint*>(wParam));
    case WM_TIMER: return OnSpeedTimer();
    case DiscoveryNotifyMessage:
      DiscoveryHandleNotification(wParam, lParam);
      return 0;
    case WorkerReportMessage:
      WorkerReportTake(wParam, lParam);
      return 0;
    // Creation messages such as WM_NCCREATE pass here too; answering that one with 0 would make
    // CreateWindowExA fail.
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}
