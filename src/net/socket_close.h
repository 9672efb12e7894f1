// How VOK closes a connected socket: as a close the peer sees as one, or as a reset when
// what VOK still holds for the peer is dropped.
#pragma once
#include <winsock2.h>

// Closes the socket. With dropsUnsentBytes it resets the connection at once; otherwise it
// first reads and drops what the peer sent and VOK has not read, so that the peer is told of
// a close, not of a reset.
void SocketClose(SOCKET socket, bool dropsUnsentBytes);
