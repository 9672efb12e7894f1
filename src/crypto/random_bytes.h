// Random bytes for keys, nonces and the handshake's commitments, from libgcrypt's strong pool.
#pragma once
#include <cstddef>

void RandomBytes(void* out, size_t length);
