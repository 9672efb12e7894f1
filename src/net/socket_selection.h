// What was last selected on each endpoint's socket, shared by the endpoint's files: the event
// handler's steps, the sending and the lending of a direction re-select through it.
#pragma once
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
Selection& SelectionOf(const SocketEndpoint& endpoint);
// The notification message for a socket that is selected for the first time.
UINT EndpointTakeNotifyMessage();
// Records that the accept steps selected these events, with this message, on the socket the
// endpoint adopted.
void EndpointNoteSelected(const SocketEndpoint& endpoint, long events, UINT message);
void SelectionForget(const SocketEndpoint& endpoint);
// A selection equal to the one in force is skipped (see socket_selection.cpp).
int EndpointSelect(SocketEndpoint& endpoint, long events);
// Read and close, and write while bytes wait to be sent.
void EndpointClosingSelection(SocketEndpoint& endpoint);
// Bytes or a close that came meanwhile are notified again by the renewed selection.
void EndpointRenewSelection(SocketEndpoint& endpoint);
