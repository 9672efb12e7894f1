// SHA-1 (FIPS 180-1) for VERIFY and the sender's local digest: the context handling and the
// portable block function; the block function using the SHA extensions is in sha1_shani.cpp.
#include "digest/sha1.h"
#include "digest/sha1_blocks.h"
#include <cstring>

// Hashes a message given in pieces of any size. Sha1Init sets the starting state, Sha1Update
// hashes whole blocks and keeps the rest in the context, and Sha1Final pads, writes the digest and
// wipes the context, which needs Sha1Init before it is used again. Blocks go through Sha1Blocks,
// which picks the implementation by one flag shared by all contexts.
static bool ExtensionsSelected = Sha1HasShaExtensions();

static inline uint32_t RotateLeft(uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

static inline uint32_t ReadBigEndian(const uint8_t* bytes) {
  return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
         uint32_t(bytes[3]);
}

// One round: e gets the new value, b is rotated in place, so the caller rotates the roles.
#define SHA1_ROUND(a, b, c, d, e, f, k, w) \
  do {                                     \
    e += RotateLeft(a, 5) + (f) + (k) + (w); \
    b = RotateLeft(b, 30);                 \
  } while (0)
// Takes the bit of c where b has a 1 and the bit of d where it has a 0.
#define SHA1_CH(b, c, d) (((c ^ d) & b) ^ d)
#define SHA1_PARITY(b, c, d) (b ^ c ^ d)
// Each bit is the value that at least two of the three words have.
#define SHA1_MAJ(b, c, d) ((b & c) | ((b | c) & d))

void Sha1BlocksPortable(uint32_t state[5], const uint8_t* data, size_t blocks) {
  for (; blocks != 0; --blocks, data += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = ReadBigEndian(data + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    // The schedule is kept as a ring of 16 words, expanded as the rounds need it.
    auto expand = [&w](int i) {
      // Modulo 16 these are the words 3, 8, 14 and 16 places back. For i = 16 they are w[13],
      // w[8], w[2] and w[0], and the result replaces w[0], which no later round needs.
      uint32_t value = w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15];
      w[i & 15] = RotateLeft(value, 1);
      return w[i & 15];
    };
    // Each round shifts the roles of the five variables by one, so after five rounds the names fit
    // again. Rounds 0 to 15 take the message words as read; in the last pass, i = 15, the other
    // four rounds expand. As expand overwrites the ring, it must run once per round and in order.
    for (int i = 0; i < 20; i += 5) {
      SHA1_ROUND(a, b, c, d, e, SHA1_CH(b, c, d), 0x5A827999u, i + 0 < 16 ? w[i + 0] : expand(i + 0));
      SHA1_ROUND(e, a, b, c, d, SHA1_CH(a, b, c), 0x5A827999u, i + 1 < 16 ? w[i + 1] : expand(i + 1));
      SHA1_ROUND(d, e, a, b, c, SHA1_CH(e, a, b), 0x5A827999u, i + 2 < 16 ? w[i + 2] : expand(i + 2));
      SHA1_ROUND(c, d, e, a, b, SHA1_CH(d, e, a), 0x5A827999u, i + 3 < 16 ? w[i + 3] : expand(i + 3));
      SHA1_ROUND(b, c, d, e, a, SHA1_CH(c, d, e), 0x5A827999u, i + 4 < 16 ? w[i + 4] : expand(i + 4));
    }
    for (int i = 20; i < 40; i += 5) {
      SHA1_ROUND(a, b, c, d, e, SHA1_PARITY(b, c, d), 0x6ED9EBA1u, expand(i + 0));
      SHA1_ROUND(e, a, b, c, d, SHA1_PARITY(a, b, c), 0x6ED9EBA1u, expand(i + 1));
      SHA1_ROUND(d, e, a, b, c, SHA1_PARITY(e, a, b), 0x6ED9EBA1u, expand(i + 2));
      SHA1_ROUND(c, d, e, a, b, SHA1_PARITY(d, e, a), 0x6ED9EBA1u, expand(i + 3));
      SHA1_ROUND(b, c, d, e, a, SHA1_PARITY(c, d, e), 0x6ED9EBA1u, expand(i + 4));
    }
    for (int i = 40; i < 60; i += 5) {
      SHA1_ROUND(a, b, c, d, e, SHA1_MAJ(b, c, d), 0x8F1BBCDCu, expand(i + 0));
      SHA1_ROUND(e, a, b, c, d, SHA1_MAJ(a, b, c), 0x8F1BBCDCu, expand(i + 1));
      SHA1_ROUND(d, e, a, b, c, SHA1_MAJ(e, a, b), 0x8F1BBCDCu, expand(i + 2));
      SHA1_ROUND(c, d, e, a, b, SHA1_MAJ(d, e, a), 0x8F1BBCDCu, expand(i + 3));
      SHA1_ROUND(b, c, d, e, a, SHA1_MAJ(c, d, e), 0x8F1BBCDCu, expand(i + 4));
    }
    for (int i = 60; i < 80; i += 5) {
      SHA1_ROUND(a, b, c, d, e, SHA1_PARITY(b, c, d), 0xCA62C1D6u, expand(i + 0));
      SHA1_ROUND(e, a, b, c, d, SHA1_PARITY(a, b, c), 0xCA62C1D6u, expand(i + 1));
      SHA1_ROUND(d, e, a, b, c, SHA1_PARITY(e, a, b), 0xCA62C1D6u, expand(i + 2));
      SHA1_ROUND(c, d, e, a, b, SHA1_PARITY(d, e, a), 0xCA62C1D6u, expand(i + 3));
      SHA1_ROUND(b, c, d, e, a, SHA1_PARITY(c, d, e), 0xCA62C1D6u, expand(i + 4));
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
}

static void Sha1Blocks(uint32_t state[5], const uint8_t* data, size_t blocks) {
  if (ExtensionsSelected)
    Sha1BlocksShaExtensions(state, data, blocks);
  else
    Sha1BlocksPortable(state, data, blocks);
}

void Sha1Init(Sha1Context& context) {
  context.state[0] = 0x67452301u;
  context.state[1] = 0xEFCDAB89u;
  context.state[2] = 0x98BADCFEu;
  context.state[3] = 0x10325476u;
  context.state[4] = 0xC3D2E1F0u;
  context.countLow = 0;
  context.countHigh = 0;
}

// Works on the state alone: the bit count and the buffered bytes stay as they were.
void Sha1Transform(Sha1Context& context, const uint8_t block[64]) {
  Sha1Blocks(context.state, block, 1);
}

void Sha1Update(Sha1Context& context, const void* bytes, size_t count) {
  const uint8_t* data = static_cast<const uint8_t*>(bytes);
  // The count is in bits, so this is the number of bytes waiting in block: after 100 bytes, 800 >>
  // 3 = 100 and 100 & 63 = 36.
  size_t used = (context.countLow >> 3) & 63;
  // Added in 64 bits so that a carry reaches the high word: 512 MiB are 2^32 bits, which leaves
  // countLow 0 and countHigh 1.
  uint64_t bits = (uint64_t(context.countHigh) << 32 | context.countLow) + uint64_t(count) * 8;
  context.countLow = uint32_t(bits);
  context.countHigh = uint32_t(bits >> 32);

  if (used != 0) {
    size_t take = 64 - used;
    // With count equal to take the block is full and is hashed below, so block never holds more
    // than 63 bytes between calls.
    if (count < take) {
      memcpy(context.block + used, data, count);
      return;
    }
    memcpy(context.block + used, data, take);
    Sha1Blocks(context.state, context.block, 1);
    data += take;
    count -= take;
  }
  // Whole blocks are hashed straight from the caller's bytes, in one call, so the
  // extension path keeps its state in registers across the whole slice.
  size_t blocks = count / 64;
  if (blocks != 0) {
    Sha1Blocks(context.state, data, blocks);
    data += blocks * 64;
    count -= blocks * 64;
  }
  if (count != 0) memcpy(context.block, data, count);
}

void Sha1Final(uint8_t digest[20], Sha1Context& context) {
  uint8_t length[8];
  // The length is saved before the padding, because Sha1Update counts the padding bytes too.
  for (int i = 0; i < 4; ++i) {
    length[i] = uint8_t(context.countHigh >> (24 - 8 * i));
    length[4 + i] = uint8_t(context.countLow >> (24 - 8 * i));
  }
  static const uint8_t padding[64] = {0x80};
  size_t used = (context.countLow >> 3) & 63;
  // Pads to 56 bytes modulo 64, leaving 8 for the length. 36 used bytes get 20; 60 get 60, which
  // runs into a second block. At 56 used bytes it takes all 64 bytes of padding.
  size_t padLength = used < 56 ? 56 - used : 120 - used;
  Sha1Update(context, padding, padLength);
  // These 8 bytes complete the block, so the state is final when the call returns.
  Sha1Update(context, length, 8);
  for (int i = 0; i < 5; ++i) {
    digest[4 * i + 0] = uint8_t(context.state[i] >> 24);
    digest[4 * i + 1] = uint8_t(context.state[i] >> 16);
    digest[4 * i + 2] = uint8_t(context.state[i] >> 8);
    digest[4 * i + 3] = uint8_t(context.state[i]);
  }
  // A volatile pointer keeps the wipe from being dropped as a dead store.
  volatile uint8_t* wipe = reinterpret_cast<volatile uint8_t*>(&context);
  for (size_t i = 0; i < sizeof context; ++i) wipe[i] = 0;
}

void Sha1UseShaExtensions(bool use) {
  // Asking for the extensions on a CPU without them selects the portable function.
  ExtensionsSelected = use && Sha1HasShaExtensions();
}
