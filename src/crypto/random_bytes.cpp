// RandomBytes: libgcrypt's GCRY_STRONG_RANDOM, which draws on Windows' own entropy sources.
#include "crypto/random_bytes.h"
#include <gcrypt.h>

void RandomBytes(void* out, size_t length) {
  gcry_randomize(out, length, GCRY_STRONG_RANDOM);
}
