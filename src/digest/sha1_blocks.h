// The two SHA-1 block functions behind Sha1Update: each hashes whole 64-byte blocks into the
// five state words.
#pragma once
#include <cstdint>
#include <cstddef>

void Sha1BlocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks);
// Only to be called when Sha1HasShaExtensions() is true.
void Sha1BlocksShaExtensions(uint32_t state[5], const uint8_t* data, size_t blocks);
