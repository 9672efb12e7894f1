// How VOK closes a connected socket: as a close the peer sees as one, or as a reset when
// what VOK still holds for the peer is dropped.
#pragma once
#include <winsock2.h>

// Closes the socket. With dropsUnsentBytes it resets the connection at once; otherwise it
// ends its sending, and the socket is closed once the peer has closed too (what the peer
// still sends is read and dropped meanwhile, so that it is told of a close, not of a reset),
// or two seconds later.
void SocketClose(SOCKET socket, bool dropsUnsentBytes);

// Looks at the sockets still closing: called on every tick of the main window.
void SocketClosesAdvance();

// Closes those still waiting for their peer: when the program ends.
void SocketClosesEnd();
