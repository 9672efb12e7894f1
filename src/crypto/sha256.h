// SHA-256 over one buffer or over several parts in turn (the handshake's transcript).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t Sha256Bytes = 32;

void Sha256(const void* data, size_t length, uint8_t digest[Sha256Bytes]);

struct Sha256Part {
  const void* data;
  size_t length;
};
// False, and no digest, for more than 16 parts.
bool Sha256OfParts(const Sha256Part* parts, size_t count, uint8_t digest[Sha256Bytes]);
