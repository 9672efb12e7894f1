// The handshake (LARGEFILE, BASETIME, HELLO) and the start of a connection.
#pragma once

void QueueHandshake();
// Whether this side named the extension in its FEATURES line.
bool FeatureAnnounced(const char* word);
void AcceptHello(const char* name);
