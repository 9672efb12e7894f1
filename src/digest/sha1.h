// SHA-1 (FIPS 180-1): a portable implementation and one using the CPU's SHA extensions,
// chosen at run time with CPUID.
#pragma once
#include <cstdint>
#include <cstddef>

struct Sha1Context {
  uint32_t state[5];
  uint32_t countLow;    // message length in bits, low word
  uint32_t countHigh;
  uint8_t block[64];
};

void Sha1Init(Sha1Context& context);
void Sha1Update(Sha1Context& context, const void* bytes, size_t count);
// Writes the 20-byte digest and wipes the whole context.
void Sha1Final(uint8_t digest[20], Sha1Context& context);
void Sha1Transform(Sha1Context& context, const uint8_t block[64]);

// For tests and benchmarks: force one implementation (true: SHA extensions, when present).
bool Sha1HasShaExtensions();
void Sha1UseShaExtensions(bool use);
