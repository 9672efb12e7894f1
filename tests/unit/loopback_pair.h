// One loopback TCP connection for unit tests that need a real socket: the accepted end,
// non-blocking as the program's sockets are, and the connecting end the test keeps.
#pragma once
#include <winsock2.h>

struct LoopbackPair {
  SOCKET accepted = INVALID_SOCKET;
  SOCKET peer = INVALID_SOCKET;
};

inline LoopbackPair ConnectLoopbackPair() {
  LoopbackPair pair;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 1);
  int length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  pair.peer = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(pair.peer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    pair.accepted = accept(listener, nullptr, nullptr);
  closesocket(listener);
  u_long nonBlocking = 1;
  if (pair.accepted != INVALID_SOCKET) ioctlsocket(pair.accepted, FIONBIO, &nonBlocking);
  return pair;
}
