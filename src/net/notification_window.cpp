// The hidden "WinsockProc" window's handle, which every selection names: kept apart from the
// socket layer that makes it, so the files that select on sockets call nothing of the layer.
#include "net/socket_endpoint.h"

static HWND Window;

HWND NotificationWindow() { return Window; }
void NotificationWindowSet(HWND window) { Window = window; }
