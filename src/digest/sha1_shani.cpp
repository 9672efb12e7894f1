// The SHA-1 block function that uses the CPU's SHA extensions, and the CPUID check that
// decides whether it may run. Only this file is compiled for those instructions.
#include "digest/sha1.h"
#include "digest/sha1_blocks.h"
#include <immintrin.h>
#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

// GCC and Clang need the instruction set named on the function; MSVC accepts the
// intrinsics anywhere.
#if defined(__GNUC__) || defined(__clang__)
#define VOK_TARGET_SHA __attribute__((target("sha,sse4.1,ssse3")))
#else
#define VOK_TARGET_SHA
#endif

static void ReadCpuid(unsigned leaf, unsigned subleaf, unsigned registers[4]) {
#if defined(_MSC_VER)
  int values[4];
  __cpuidex(values, int(leaf), int(subleaf));
  for (int i = 0; i < 4; ++i) registers[i] = unsigned(values[i]);
#else
  registers[0] = registers[1] = registers[2] = registers[3] = 0;
  __get_cpuid_count(leaf, subleaf, &registers[0], &registers[1], &registers[2], &registers[3]);
#endif
}

bool Sha1HasShaExtensions() {
  static int known = -1;
  if (known < 0) {
    unsigned registers[4];
    ReadCpuid(0, 0, registers);
    unsigned highestLeaf = registers[0];
    known = 0;
    if (highestLeaf >= 7) {
      ReadCpuid(1, 0, registers);
      bool ssse3 = (registers[2] >> 9) & 1;
      bool sse41 = (registers[2] >> 19) & 1;
      ReadCpuid(7, 0, registers);
      bool sha = (registers[1] >> 29) & 1;
      known = ssse3 && sse41 && sha;
    }
  }
  return known == 1;
}

// Four rounds of group g (0..19). The message words of group g are in m[g % 4]; the schedule
// for later groups is advanced as far as it is still needed (msg1 until group 16, the xor
// until 17, msg2 until 18). e[g % 2] carries E into these rounds, e[(g + 1) % 2] saves ABCD.
#define SHA1_GROUP(g)                                                              \
  do {                                                                             \
    if ((g) == 0)                                                                  \
      e[0] = _mm_add_epi32(e[0], m[0]);                                            \
    else                                                                           \
      e[(g) % 2] = _mm_sha1nexte_epu32(e[(g) % 2], m[(g) % 4]);                    \
    e[((g) + 1) % 2] = abcd;                                                       \
    if ((g) >= 3 && (g) <= 18)                                                     \
      m[((g) + 1) % 4] = _mm_sha1msg2_epu32(m[((g) + 1) % 4], m[(g) % 4]);         \
    abcd = _mm_sha1rnds4_epu32(abcd, e[(g) % 2], (g) / 5);                          \
    if ((g) >= 1 && (g) <= 16)                                                     \
      m[((g) + 3) % 4] = _mm_sha1msg1_epu32(m[((g) + 3) % 4], m[(g) % 4]);         \
    if ((g) >= 2 && (g) <= 17)                                                     \
      m[((g) + 2) % 4] = _mm_xor_si128(m[((g) + 2) % 4], m[(g) % 4]);              \
  } while (0)

VOK_TARGET_SHA void Sha1BlocksShaExtensions(uint32_t state[5], const uint8_t* data,
                                            size_t blocks) {
  // Message words are big-endian and the instructions want word 0 in the highest lane.
  const __m128i byteOrder = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i eSaved = _mm_set_epi32(int(state[4]), 0, 0, 0);
  for (; blocks != 0; --blocks, data += 64) {
    __m128i abcdSaved = abcd;
    __m128i e[2];
    __m128i m[4];
    e[0] = eSaved;
    for (int i = 0; i < 4; ++i)
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)),
                              byteOrder);
    SHA1_GROUP(0);  SHA1_GROUP(1);  SHA1_GROUP(2);  SHA1_GROUP(3);  SHA1_GROUP(4);
    SHA1_GROUP(5);  SHA1_GROUP(6);  SHA1_GROUP(7);  SHA1_GROUP(8);  SHA1_GROUP(9);
    SHA1_GROUP(10); SHA1_GROUP(11); SHA1_GROUP(12); SHA1_GROUP(13); SHA1_GROUP(14);
    SHA1_GROUP(15); SHA1_GROUP(16); SHA1_GROUP(17); SHA1_GROUP(18); SHA1_GROUP(19);
    // After group 19, e[0] holds A of the state before it: nexte turns it into the new E.
    eSaved = _mm_sha1nexte_epu32(e[0], eSaved);
    abcd = _mm_add_epi32(abcd, abcdSaved);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = uint32_t(_mm_extract_epi32(eSaved, 3));
}
