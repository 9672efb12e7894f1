// The one accepted socket that no endpoint has adopted yet, shared by the accept steps of
// the event handler and EndpointAdopt.
#pragma once
#include "net/socket_endpoint.h"

void PendingAcceptClear();
// The accept steps of a listening endpoint's FD_ACCEPT notification.
void EndpointAcceptSteps(SocketEndpoint& endpoint);
// The notification message for a socket that is selected for the first time.
UINT EndpointTakeNotifyMessage();
// Records that the accept steps selected these events, with this message, on the socket the
// endpoint adopted.
void EndpointNoteSelected(const SocketEndpoint& endpoint, long events, UINT message);
// Sets up a newly connected or accepted socket for the exchange of short command lines.
void EndpointStreamOpened(SOCKET socket);
