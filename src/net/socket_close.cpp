// Closing a connected socket. A socket closed while bytes from the peer wait unread in it is
// reset by the system (on Windows, and on Linux under any Wine), and the peer then reports a
// failed link where the user only pressed Disconnect: those bytes are read and dropped first.
// A connection whose peer was not taking what VOK sent is reset on purpose instead: what VOK
// still holds for it is dropped anyway, and a closed socket would otherwise stay up on its
// own, offering the system's queued bytes, for as long as the peer reads nothing. (Wine 10
// keeps such a socket up even so, while bytes that a send took whole still wait in it.)
#include "net/socket_close.h"

// Enough for what a socket's buffer holds once it has grown; each call takes what is there.
constexpr int DrainCallsAtMost = 256;

static void DropUnreadBytes(SOCKET socket) {
  static char scratch[65536];
  u_long nonBlocking = 1;
  ioctlsocket(socket, FIONBIO, &nonBlocking);
  for (int call = 0; call < DrainCallsAtMost; ++call)
    if (recv(socket, scratch, sizeof scratch, 0) <= 0) return;
}

void SocketClose(SOCKET socket, bool dropsUnsentBytes) {
  if (dropsUnsentBytes) {
    linger reset = {1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof reset);
  } else {
    shutdown(socket, SD_SEND);
    DropUnreadBytes(socket);
  }
  closesocket(socket);
}
