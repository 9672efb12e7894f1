// The line that tells the user a connection was lost (why, which files stood where, what
// goes on next time), and the watch that ends a transfer on which nothing arrives any more.
#pragma once
#include <cstdint>

// Seconds without a byte from the peer, while a transfer waits on it, before the connection
// is given up.
constexpr uint32_t SilenceLimitSeconds = 30;

// The line for the loss noted in ConnectionLoss, or nullptr when none was noted. Valid until
// the next FormatText.
const char* ConnectionLostLine();
// Logs that line when the connection was up and a loss was noted, unless the peer closed it
// in good order while nothing was under way here; forgets the loss.
void LogConnectionLost();
// The tick's watch: a file being sent or received, or a reply to one awaited, with nothing
// from the peer for SilenceLimitSeconds notes the silence and asks for the return to idle.
void WatchForSilence();
