// The text of a socket error code in the current Language, and the report of a socket error.
#pragma once
#include <cstdint>

const char* SocketErrorText(uint32_t code);
// Every endpoint's onError: logs the failure of a socket call and counts it.
void ReportSocketError(uint32_t code);
