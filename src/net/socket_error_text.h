// The text of a socket error code in the current Language.
#pragma once
#include <cstdint>

const char* SocketErrorText(uint32_t code);
