// The one accepted socket that no endpoint has adopted yet, shared by the accept steps of
// the event handler and EndpointAdopt.
#pragma once
#include "net/socket_endpoint.h"

void PendingAcceptClear();
// The accept steps of a listening endpoint's FD_ACCEPT notification.
void EndpointAcceptSteps(SocketEndpoint& endpoint);
