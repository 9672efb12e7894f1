// SHA-256 through libgcrypt's gcry_md_hash_buffers, which hashes a list of buffers as one.
#include "crypto/sha256.h"
#include <gcrypt.h>

// Hands single buffers and lists of parts to libgcrypt; the parts are described in a fixed array
// on the stack, so their number is limited.
constexpr size_t MostParts = 16;

void Sha256(const void* data, size_t length, uint8_t digest[Sha256Bytes]) {
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest, data, length);
}

bool Sha256OfParts(const Sha256Part* parts, size_t count, uint8_t digest[Sha256Bytes]) {
  gcry_buffer_t buffers[MostParts] = {};
  // Must come before the loop, which would otherwise write past buffers.
  if (count > MostParts) return false;
  for (size_t i = 0; i < count; ++i) {
    buffers[i].data = const_cast<void*>(parts[i].data);
    buffers[i].len = parts[i].length;
    buffers[i].size = parts[i].length;
  }
  return gcry_md_hash_buffers(GCRY_MD_SHA256, 0, digest, buffers, static_cast<int>(count)) == 0;
}
