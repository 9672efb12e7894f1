// The handshake (LARGEFILE, BASETIME, HELLO), the start of a connection and ReturnToIdle,
// the one way back to the idle state.
#pragma once

void QueueHandshake();
void AcceptHello(const char* name);
void ReturnToIdle();
// True when a name could not serve as a folder name: "." or "..", only dots and blanks with
// a blank among them, one of the eleven forbidden characters, a reserved device name, or a
// control character.
bool IsUnusableName(const char* name);
