// Closing a connected socket. A socket closed while bytes from the peer wait unread in it, or
// are still on their way to it, is reset by the system (on Windows, and on Linux under any
// Wine), and the peer then reports a failed link where the user only pressed Disconnect. So
// VOK closes as Windows' graceful shutdown does: it ends its sending, then drops what the
// peer still sends until the peer closes too. That wait is never spent in a call: the socket
// is kept among the closing ones and looked at on every tick, for two seconds at most.
// A connection whose peer was not taking what VOK sent is reset on purpose instead: what VOK
// still holds for it is dropped anyway, and a closed socket would otherwise stay up on its
// own, offering the system's queued bytes, for as long as the peer reads nothing. (Wine 10
// keeps such a socket up even so, while bytes that a send took whole still wait in it.)
#include "net/socket_close.h"

constexpr ULONGLONG PeerCloseWaitMs = 2000;
constexpr int ClosingAtMost = 8;
// Enough for what a socket's buffer holds once it has grown; each look takes what is there.
constexpr int DrainCallsAtMost = 256;

struct ClosingSocket {
  SOCKET socket;
  ULONGLONG since;
};
static ClosingSocket Closing[ClosingAtMost];
static int ClosingCount = 0;

// True once the peer has closed its side or the connection failed; false while its bytes
// still come.
static bool PeerGoneAfterDropping(SOCKET socket) {
  static char scratch[65536];
  for (int call = 0; call < DrainCallsAtMost; ++call) {
    const int got = recv(socket, scratch, sizeof scratch, 0);
    if (got == 0) return true;
    if (got < 0) return WSAGetLastError() != WSAEWOULDBLOCK;
  }
  return false;
}

static void ForgetClosing(int index) {
  closesocket(Closing[index].socket);
  Closing[index] = Closing[--ClosingCount];
}

void SocketClose(SOCKET socket, bool dropsUnsentBytes) {
  if (dropsUnsentBytes) {
    linger reset = {1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
    closesocket(socket);
    return;
  }
  // A listening socket, or one never connected, has no peer to wait for.
  u_long nonBlocking = 1;
  ioctlsocket(socket, FIONBIO, &nonBlocking);
  if (shutdown(socket, SD_SEND) != 0 || PeerGoneAfterDropping(socket)) {
    closesocket(socket);
    return;
  }
  if (ClosingCount == ClosingAtMost) ForgetClosing(0);
  Closing[ClosingCount++] = {socket, GetTickCount64()};
}

void SocketClosesAdvance() {
  const ULONGLONG now = GetTickCount64();
  for (int i = ClosingCount - 1; i >= 0; --i)
    if (PeerGoneAfterDropping(Closing[i].socket) || now - Closing[i].since >= PeerCloseWaitMs) ForgetClosing(i);
}

void SocketClosesEnd() {
  while (ClosingCount > 0) ForgetClosing(ClosingCount - 1);
}
