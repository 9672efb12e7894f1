// SHA-1: the standard vectors and lengths around the padding boundary, for the portable
// implementation and the one using the SHA extensions, whole and fed in uneven pieces.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "digest/sha1.h"
#include "protocol/field_codecs.h"

namespace {

// Each byte gives two lowercase digits, high half first, so 0xa9 becomes "a9" and 20 bytes become
// 40 characters that compare directly with the literals below.
std::string Hex(const uint8_t digest[20]) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 20; ++i) {
    text += digits[digest[i] >> 4];
    text += digits[digest[i] & 15];
  }
  return text;
}

// Feeds the message in steps of piece bytes, the last one cut to what is left: 65 bytes in pieces
// of 63 go in as 63 and 2. An empty message makes no update at all. piece must not be 0, or the
// loop would not advance.
std::string DigestOf(const std::string& message, size_t piece) {
  Sha1Context context;
  Sha1Init(context);
  for (size_t at = 0; at < message.size(); at += piece)
    Sha1Update(context, message.data() + at, std::min(piece, message.size() - at));
  uint8_t digest[20];
  Sha1Final(digest, context);
  return Hex(digest);
}

// Bytes (i * 7 + 3) mod 256, so a misplaced byte changes the digest.
std::string Pattern(size_t length) {
  std::string text(length, '\0');
  for (size_t i = 0; i < length; ++i) text[i] = char((i * 7 + 3) & 0xFF);
  return text;
}

struct Vector {
  const char* name;
  std::string message;
  const char* digest;
};

// Padding adds a 0x80 byte and an 8-byte length. 55 bytes are the most that fit one 64-byte block
// with them (55 + 1 + 8 = 64); from 56 on, the padding spills into a second block.
std::vector<Vector> Vectors() {
  return {
      {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"896 bits",
       "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "a49b2446a02c645bf419f995b67091253a04a259"},
      {"one million a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"55 bytes", Pattern(55), "ddf57317ef34bfee3b6df83d359098930eb278bc"},
      {"56 bytes", Pattern(56), "a0d492bb0fc889d0eca3bc137066ab6f4f74f369"},
      {"63 bytes", Pattern(63), "c55856749bef509bdfe6bfebfc7bf4e793e82132"},
      {"64 bytes", Pattern(64), "bede92be29c3874e1b54ddc77988d606fc857a8e"},
      {"65 bytes", Pattern(65), "b05a80522b053d6dc7e0a517d0e70212c7dad11f"},
  };
}

class ReceiveSha1 : public testing::TestWithParam<bool> {
 protected:
  // A skip returns before the implementation is chosen and the test body does not run, but
  // TearDown still does.
  void SetUp() override {
    if (GetParam() && !Sha1HasShaExtensions()) GTEST_SKIP() << "this CPU has no SHA extensions";
    Sha1UseShaExtensions(GetParam());
  }
  // The choice belongs to no context, so a portable run would otherwise carry over into the tests
  // after it.
  void TearDown() override { Sha1UseShaExtensions(true); }
};

TEST_P(ReceiveSha1, StandardVectorsWholeAndInPieces) {
  // Pieces of 1, 63 and 65 bytes cross every block boundary at a different offset; the
  // verification slice size is how VERIFY feeds the context.
  const size_t pieces[] = {1000000000, 1, 63, 64, 65, 262144};
  for (const Vector& vector : Vectors())
    for (size_t piece : pieces) {
      // Only the million-byte message is left out here, as it would take a million one-byte
      // updates; the larger pieces still cover it.
      if (piece == 1 && vector.message.size() > 100000) continue;
      EXPECT_EQ(DigestOf(vector.message, piece), vector.digest) << vector.name << " in pieces of " << piece;
    }
}

TEST_P(ReceiveSha1, SliceSizedPiecesOverALongMessage) {
  // 600,000 bytes fed as VERIFY does (262,144 + 262,144 + 75,712) against one whole update.
  std::string message = Pattern(600000);
  EXPECT_EQ(DigestOf(message, 262144), DigestOf(message, message.size()));
  // The comparison above only shows that slicing makes no difference; the fixed digest also
  // catches an error that both ways of feeding share.
  EXPECT_EQ(DigestOf(message, 262144), "e1234792619d8a1bc9fd3b2ba71e3ebd37f67ba3");
}

TEST_P(ReceiveSha1, FinalWipesTheContext) {
  Sha1Context context;
  Sha1Init(context);
  Sha1Update(context, "abc", 3);
  uint8_t digest[20];
  Sha1Final(digest, context);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&context);
  // Goes over the whole object, so the state, the counters and any buffered message bytes must all
  // be zero.
  for (size_t i = 0; i < sizeof context; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST_P(ReceiveSha1, TransformHashesOneBlockIntoTheState) {
  // The padded block of "abc" through Sha1Transform gives the digest's state words.
  uint8_t block[64] = {'a', 'b', 'c', 0x80};
  // The message length in bits, 3 * 8 = 24, is a big-endian 64-bit number in the last eight bytes,
  // so only the final byte is set.
  block[63] = 24;
  Sha1Context context;
  Sha1Init(context);
  Sha1Transform(context, block);
  // The first and last of the five state words are the first and last eight digits of the "abc"
  // digest above.
  EXPECT_EQ(context.state[0], 0xA9993E36u);
  EXPECT_EQ(context.state[4], 0x9CD0D89Du);
}

INSTANTIATE_TEST_SUITE_P(BothImplementations, ReceiveSha1, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "ShaExtensions" : "Portable");
                         });

TEST(ReceiveSha1Letters, EmptyMessageTravelsAsLetters) {
  Sha1Context context;
  Sha1Init(context);
  uint8_t digest[20];
  Sha1Final(digest, context);
  char letters[41];
  DigestLettersEncode(digest, letters);
  // Each half byte n becomes the letter 'A' + n, high half first: the empty message's digest
  // starts with da 39, which gives N K D J.
  EXPECT_STREQ(letters, "NKDJKDOOFOGLELANDCFFLPOPJFGABIJAKPNIAHAJ");
}

}  // namespace
