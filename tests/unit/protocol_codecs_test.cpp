// DigestLetters and AttributeCharacter, the two field encodings shared by several commands, and
// the plain decimal counts of the extensions' lines.
#include <gtest/gtest.h>
#include <cstring>
#include <initializer_list>
#include "protocol/field_codecs.h"
#include "digest/sha1.h"

namespace {

// Takes the length from strlen, so the closing NUL is not part of what is hashed.
void DigestOf(const char* message, uint8_t digest[20]) {
  Sha1Context context;
  Sha1Init(context);
  Sha1Update(context, message, strlen(message));
  Sha1Final(digest, context);
}

// Two letters stand for one byte, high half first, with 'A' for 0 up to 'P' for 15: "KJ" is 10 and
// 9, so 0xA9, the first byte of the digest of "abc".
TEST(ProtocolCodecs, DigestLettersRoundTripOfKnownDigests) {
  struct {
    const char* message;
    const char* letters;
  } cases[] = {
      {"abc", "KJJJDODGEHAGIBGKLKDOCFHBHIFAMCGMJMNANIJN"},
      {"", "NKDJKDOOFOGLELANDCFFLPOPJFGABIJAKPNIAHAJ"},
  };
  for (const auto& c : cases) {
    uint8_t digest[20];
    DigestOf(c.message, digest);
    char letters[41];
    DigestLettersEncode(digest, letters);
    EXPECT_STREQ(letters, c.letters);
    // Decodes the table's letters, not the encoder's output, so that a mistake made alike in both
    // directions cannot cancel out.
    uint8_t decoded[20] = {};
    ASSERT_TRUE(DigestLettersDecode(c.letters, decoded));
    EXPECT_EQ(memcmp(decoded, digest, 20), 0);
  }
}

TEST(ProtocolCodecs, DigestLettersRefuseLettersOutsideAToP) {
  const char* good = "KJJJDODGEHAGIBGKLKDOCFHBHIFAMCGMJMNANIJN";
  uint8_t digest[20];
  // The high half of the first byte, the low half of byte 8 and the low half of the last byte: the
  // check must reach both ends and both halves.
  for (int position : {0, 17, 39}) {
    // 'Q' and '@' are the neighbours of the range 'P' to 'A', 'a' shows that case counts, and the
    // NUL stands for a text that is too short.
    for (char bad : {'Q', 'a', '@', '0', '\0'}) {
      char letters[41];
      memcpy(letters, good, 41);
      letters[position] = bad;
      EXPECT_FALSE(DigestLettersDecode(letters, digest)) << position << " " << int(bad);
    }
  }
}

// The bits travel with 0x20 added: 0x23 gives 0x03 and 0x57 gives 0x37. A bit outside the mask
// refuses the character, except 0x80 for a file: 0xA0 less 0x20 is 0x80, which is dropped and
// leaves 0x00.
TEST(ProtocolCodecs, AttributeCharacterDecode) {
  struct {
    unsigned char byte;
    uint8_t mask;
    bool isFolder;
    bool accepted;
    uint8_t bits;
  } cases[] = {
      {0xA0, 0x27, false, true, 0x00},  // a file without bits
      {0x23, 0x27, false, true, 0x03},
      {0x47, 0x27, false, true, 0x27},
      {0x28, 0x27, false, false, 0},    // bit 0x08 never travels
      {0x30, 0x27, false, false, 0},    // the directory bit is not a file's
      {0x1F, 0x27, false, false, 0},    // below the offset
      {0x30, 0x37, true, true, 0x10},
      {0x57, 0x37, true, true, 0x37},
      {0xA0, 0x37, true, false, 0},     // signed for folders: 0x80 and up are refused
      {0xB0, 0x37, true, false, 0},
      {0x38, 0x37, true, false, 0},
  };
  for (const auto& c : cases) {
    // No accepted row yields 0xFF, so a decoder that returns true without writing the bits is
    // noticed.
    uint8_t bits = 0xFF;
    bool accepted = AttributeCharacterDecode(static_cast<char>(c.byte), c.mask, c.isFolder, &bits);
    EXPECT_EQ(accepted, c.accepted) << std::hex << int(c.byte);
    if (c.accepted) EXPECT_EQ(bits, c.bits) << std::hex << int(c.byte);
  }
}

TEST(ProtocolCodecs, AttributeCharacterEncodeRoundTrips) {
  // No bits go out as 0x80 plus the offset; the offset alone would be 0x20, a space.
  EXPECT_EQ(static_cast<unsigned char>(AttributeCharacterEncode(0)), 0xA0);
  for (uint8_t bits : {0x01, 0x02, 0x04, 0x20, 0x27}) {
    uint8_t decoded = 0xFF;
    ASSERT_TRUE(AttributeCharacterDecode(AttributeCharacterEncode(bits), 0x27, false, &decoded));
    EXPECT_EQ(decoded, bits);
  }
  uint8_t folder = 0;
  // 0x33 holds the directory bit 0x10, so it needs the folder mask 0x37 to come back whole.
  ASSERT_TRUE(AttributeCharacterDecode(AttributeCharacterEncode(0x33), 0x37, true, &folder));
  EXPECT_EQ(folder, 0x33);
}

TEST(ProtocolCodecs, DecimalFieldTakesOnlyPlainDigitsWithinItsLimit) {
  struct Case {
    const char* text;
    uint64_t max;
    bool taken;
    uint64_t value;
    size_t length;  // digits taken
  };
  const Case cases[] = {
      {"0", UINT64_MAX, true, 0, 1},
      {"3000 rest", UINT64_MAX, true, 3000, 4},
      {"18446744073709551615", UINT64_MAX, true, UINT64_MAX, 20},
      {"18446744073709551616", UINT64_MAX, false, 0, 0},
      {"99999999999999999999", UINT64_MAX, false, 0, 0},
      {"000000000000000000001", UINT64_MAX, false, 0, 0},  // 21 digits
      {"4294967295", UINT32_MAX, true, UINT32_MAX, 10},
      {"4294967296", UINT32_MAX, false, 0, 0},
      {"-1", UINT64_MAX, false, 0, 0},
      {"+1", UINT64_MAX, false, 0, 0},
      {" 1", UINT64_MAX, false, 0, 0},
      {"", UINT64_MAX, false, 0, 0},
      {"x1", UINT64_MAX, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const char* at = c.text;
    // A value no row expects: a refused field must leave it, and the pointer, as they were.
    uint64_t value = 12345;
    EXPECT_EQ(DecimalFieldDecode(&at, c.max, &value), c.taken);
    EXPECT_EQ(value, c.taken ? c.value : 12345u);
    // The pointer stops behind the last digit: for "3000 rest" it has moved 4 and stands on the
    // space.
    EXPECT_EQ(size_t(at - c.text), c.length);
  }
}

}  // namespace
