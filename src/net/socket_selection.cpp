// The selections of the endpoints' sockets and each socket's own notification message: every
// WSAAsyncSelect is a costly call, so a selection equal to the one in force is not made again.
#include "net/endpoint_records.h"
#include "net/socket_selection.h"

static Selection Selections[2];

Selection& SelectionOf(const SocketEndpoint& endpoint) {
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

void SelectionForget(const SocketEndpoint& endpoint) {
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
int EndpointSelect(SocketEndpoint& endpoint, long events) {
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

void EndpointClosingSelection(SocketEndpoint& endpoint) {
  EndpointSelect(endpoint, FD_READ | FD_CLOSE | (EndpointHasBytesToSend(endpoint) ? FD_WRITE : 0));
}

void EndpointSelectAll(SocketEndpoint& endpoint) { EndpointSelect(endpoint, FD_READ | FD_WRITE | FD_CLOSE); }

void EndpointRenewSelection(SocketEndpoint& endpoint) {
  if (endpoint.socket != INVALID_SOCKET && endpoint.state == Connected) {
    SelectionOf(endpoint).events = 0;
    EndpointClosingSelection(endpoint);
  }
}

void EndpointNotifyReadable(SocketEndpoint& endpoint) {
  const Selection& selection = SelectionOf(endpoint);
  if (selection.socket == endpoint.socket && selection.message != 0)
    PostMessageA(NotificationWindow(), selection.message, WPARAM(endpoint.socket), WSAMAKESELECTREPLY(FD_READ, 0));
}
