// The handshake (LARGEFILE, BASETIME, HELLO) and the start of a connection.
#pragma once

void QueueHandshake();
void AcceptHello(const char* name);
