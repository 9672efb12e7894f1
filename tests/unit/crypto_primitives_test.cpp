// The libgcrypt wrappers against the published vectors: X25519 (RFC 7748), Ed25519 (RFC 8032),
// HKDF-SHA256 (RFC 5869) and ChaCha20-Poly1305 (RFC 8439), and what each must refuse.
#include <gtest/gtest.h>
#include <cstring>
#include "crypto/aead.h"
#include "crypto/ed25519.h"
#include "crypto/hkdf.h"
#include "crypto/random_bytes.h"
#include "crypto/sha256.h"
#include "crypto/x25519.h"
#include "crypto_bytes.h"

namespace {

// Inherits the SetUp that starts libgcrypt, which must come before any wrapper is called.
class CryptoPrimitives : public CryptoTest {};

// Each field is 64 hex digits, that is 32 bytes in the little-endian order X25519 uses.
struct X25519Case {
  const char* scalar;
  const char* point;
  const char* result;
};

TEST_F(CryptoPrimitives, X25519GivesTheVectorsResults) {
  // The first two rows also need the bits X25519 disregards to be handled: the first scalar starts
  // with a5, whose low three bits are cleared to give a0, and the second point ends in 93, whose
  // top bit is ignored. The last two rows are the two sides of one exchange and must give the same
  // secret.
  const X25519Case cases[] = {
      {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
       "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
       "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
      {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
       "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
       "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
      // Alice's and Bob's public keys from the base point, then their shared secret.
      {"77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
       "0900000000000000000000000000000000000000000000000000000000000000",
       "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"},
      {"5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
       "0900000000000000000000000000000000000000000000000000000000000000",
       "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"},
      {"77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
       "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f",
       "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"},
      {"5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
       "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a",
       "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"},
  };
  for (const X25519Case& c : cases) {
    uint8_t out[X25519Bytes] = {};
    // The vectors FromHex returns are temporaries; they live until the call is over, so the
    // pointers stay valid for it.
    ASSERT_TRUE(X25519(FromHex(c.scalar).data(), FromHex(c.point).data(), out)) << c.scalar;
    EXPECT_EQ(ToHex(out, sizeof out), c.result) << c.scalar;
  }
}

// The iterated vector: k = u = 9, then k = X25519(k, u) and u = the old k, 1,000 times.
TEST_F(CryptoPrimitives, X25519IteratedVector) {
  // The remaining bytes are zero, and with the lowest byte first this is the number 9.
  uint8_t k[X25519Bytes] = {9};
  uint8_t u[X25519Bytes] = {9};
  for (int i = 1; i <= 1000; ++i) {
    uint8_t next[X25519Bytes];
    ASSERT_TRUE(X25519(k, u, next));
    // u must take the old k before k is overwritten; the other way round, both would hold the new
    // value.
    memcpy(u, k, sizeof u);
    memcpy(k, next, sizeof k);
    // Checking the first round separately tells a wrong function from a mistake in the loop.
    if (i == 1)
      EXPECT_EQ(ToHex(k, sizeof k), "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
  }
  EXPECT_EQ(ToHex(k, sizeof k), "684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
}

TEST_F(CryptoPrimitives, X25519PairsAgreeAndRefuseSmallOrderKeys) {
  X25519KeyPair alice, bob;
  ASSERT_TRUE(X25519KeyPairMake(&alice));
  ASSERT_TRUE(X25519KeyPairMake(&bob));
  EXPECT_NE(ToHex(alice.publicKey, X25519Bytes), ToHex(bob.publicKey, X25519Bytes));
  uint8_t one[X25519Bytes], other[X25519Bytes];
  // Each side combines its own private key with the other's public key, and both must arrive at
  // the same bytes.
  ASSERT_TRUE(X25519SharedSecret(alice, bob.publicKey, one));
  ASSERT_TRUE(X25519SharedSecret(bob, alice.publicKey, other));
  EXPECT_EQ(ToHex(one, X25519Bytes), ToHex(other, X25519Bytes));
  // Points of small order (0, 1, and one of order 8): every secret with them is zero.
  const char* smallOrder[] = {
      "0000000000000000000000000000000000000000000000000000000000000000",
      "0100000000000000000000000000000000000000000000000000000000000000",
      "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",
  };
  // Such a secret would be the same whatever alice's private key is, so the function must report
  // failure and not hand it out as a usable key.
  for (const char* point : smallOrder)
    EXPECT_FALSE(X25519SharedSecret(alice, FromHex(point).data(), one)) << point;
}

struct Ed25519Case {
  const char* seed;
  const char* publicKey;
  const char* message;
  const char* signature;
};

// The messages are 0, 1 and 2 bytes long, so the empty message is covered too.
const Ed25519Case Ed25519Cases[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST_F(CryptoPrimitives, Ed25519SignsAndVerifiesTheVectors) {
  for (const Ed25519Case& c : Ed25519Cases) {
    Ed25519KeyPair pair;
    // The pair is filled in from the vector and not generated; signing needs both the seed and its
    // matching public key.
    memcpy(pair.seed, FromHex(c.seed).data(), Ed25519SeedBytes);
    memcpy(pair.publicKey, FromHex(c.publicKey).data(), Ed25519PublicBytes);
    // For the empty message data() may be null, so both functions must accept a null pointer with
    // length 0.
    std::vector<uint8_t> message = FromHex(c.message);
    uint8_t signature[Ed25519SignatureBytes] = {};
    ASSERT_TRUE(Ed25519Sign(pair, message.data(), message.size(), signature)) << c.seed;
    // Ed25519 signatures are deterministic, which is why an exact comparison is possible.
    EXPECT_EQ(ToHex(signature, sizeof signature), c.signature) << c.seed;
    // Verifies the published signature and not the one just made, so an error shared by signing
    // and verifying can't hide.
    EXPECT_TRUE(Ed25519Verify(pair.publicKey, message.data(), message.size(),
                              FromHex(c.signature).data())) << c.seed;
  }
}

// A flipped bit anywhere (message, either half of the signature, the key) or another key's
// signature never verifies.
TEST_F(CryptoPrimitives, Ed25519RefusesWhatWasChanged) {
  const Ed25519Case& c = Ed25519Cases[2];
  const std::vector<uint8_t> key = FromHex(c.publicKey);
  const std::vector<uint8_t> message = FromHex(c.message);
  const std::vector<uint8_t> signature = FromHex(c.signature);
  // The message, signature and key are treated as one run of 2 + 64 + 32 = 98 bytes, or 784 bits.
  // A step of 7 gives 112 trials, touches each byte at least once and goes through all eight bit
  // positions.
  for (size_t bit = 0; bit < 8 * (message.size() + signature.size() + key.size()); bit += 7) {
    std::vector<uint8_t> m = message, s = signature, k = key;
    // Bit 21, for example, gives byte 2 and mask 0x20. The message takes up bytes 0 and 1, so this
    // flips a bit in the first byte of the signature.
    size_t at = bit / 8;
    uint8_t mask = static_cast<uint8_t>(1 << (bit % 8));
    if (at < m.size()) m[at] ^= mask;
    else if (at < m.size() + s.size()) s[at - m.size()] ^= mask;
    else k[at - m.size() - s.size()] ^= mask;
    EXPECT_FALSE(Ed25519Verify(k.data(), m.data(), m.size(), s.data())) << "bit " << bit;
  }
  // Nothing is damaged here: the key is valid but belongs to another vector.
  EXPECT_FALSE(Ed25519Verify(FromHex(Ed25519Cases[1].publicKey).data(), message.data(),
                             message.size(), signature.data()));
}

TEST_F(CryptoPrimitives, Ed25519NewPairSignsForItsOwnKeyOnly) {
  Ed25519KeyPair one, other;
  ASSERT_TRUE(Ed25519KeyPairMake(&one));
  ASSERT_TRUE(Ed25519KeyPairMake(&other));
  const char text[] = "the transcript";
  uint8_t signature[Ed25519SignatureBytes];
  // sizeof counts the terminating zero, so it is signed too, and verifying must use the same
  // length.
  ASSERT_TRUE(Ed25519Sign(one, text, sizeof text, signature));
  EXPECT_TRUE(Ed25519Verify(one.publicKey, text, sizeof text, signature));
  EXPECT_FALSE(Ed25519Verify(other.publicKey, text, sizeof text, signature));
}

struct HkdfCase {
  std::vector<uint8_t> input, salt, info;
  size_t length;
  const char* prk;
  const char* okm;
};

// The values used here stay within a byte: the highest run, 80 from 0xb0, ends exactly at 0xff.
std::vector<uint8_t> Counting(int first, int count) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(first + i));
  return bytes;
}

TEST_F(CryptoPrimitives, HkdfGivesTheVectorsKeys) {
  // The lengths make the expansion cut its last 32-byte block short: 42 is 32 + 10, and 82 is 32 +
  // 32 + 18. The third row has neither salt nor info, so null pointers with length 0 may be
  // passed.
  const HkdfCase cases[] = {
      {std::vector<uint8_t>(22, 0x0b), Counting(0, 13), Counting(0xf0, 10), 42,
       "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {Counting(0, 80), Counting(0x60, 80), Counting(0xb0, 80), 82,
       "06a6b88c5853361a06104c9ceb35b45cef760014904671014a193f40c15fc244",
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c6"
       "5e590e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {std::vector<uint8_t>(22, 0x0b), {}, {}, 42,
       "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  for (const HkdfCase& c : cases) {
    uint8_t prk[HmacSha256Bytes];
    ASSERT_TRUE(HkdfExtract(c.salt.data(), c.salt.size(), c.input.data(), c.input.size(), prk));
    // Checking the intermediate key shows which of the two steps went wrong.
    EXPECT_EQ(ToHex(prk, sizeof prk), c.prk);
    std::vector<uint8_t> okm(c.length);
    ASSERT_TRUE(HkdfExpand(prk, c.info.data(), c.info.size(), okm.data(), okm.size()));
    EXPECT_EQ(ToHex(okm), c.okm);
  }
  uint8_t prk[HmacSha256Bytes] = {};
  // One byte over the limit must be refused, not cut short. HKDF numbers its blocks with a single
  // byte, which allows no more than 255 of them.
  std::vector<uint8_t> tooLong(HkdfMostOutput + 1);
  EXPECT_FALSE(HkdfExpand(prk, nullptr, 0, tooLong.data(), tooLong.size()));
}

TEST_F(CryptoPrimitives, Sha256OfPartsIsTheDigestOfTheirJoin) {
  uint8_t whole[Sha256Bytes], parts[Sha256Bytes];
  Sha256("abc", 3, whole);
  EXPECT_EQ(ToHex(whole, sizeof whole),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The empty part in the middle must add nothing to the digest, and the borders between parts
  // must leave no trace in it.
  const Sha256Part split[] = {{"a", 1}, {"", 0}, {"bc", 2}};
  ASSERT_TRUE(Sha256OfParts(split, 3, parts));
  EXPECT_EQ(ToHex(parts, sizeof parts), ToHex(whole, sizeof whole));
  // A list this long must be refused with false; a digest of only some of the parts would be wrong
  // without anyone noticing.
  Sha256Part many[17] = {};
  EXPECT_FALSE(Sha256OfParts(many, 17, parts));
}

const char Sunscreen[] =
    "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
    "future, sunscreen would be it.";
// The ciphertext is as long as the text, because the tag is kept apart from it.
const char SunscreenSealed[] =
    "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da9272"
    "8b1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b48"
    "31d7bc3ff4def08e4b7a9de576d26586cec64b6116";

class Aead : public CryptoPrimitives {
 protected:
  // The base SetUp comes first because the cipher needs libgcrypt started. The key is the 32 bytes
  // 0x80 to 0x9f.
  void SetUp() override {
    CryptoPrimitives::SetUp();
    ASSERT_TRUE(AeadStart(&cipher, Counting(0x80, 32).data()));
  }
  void TearDown() override { AeadEnd(&cipher); }
  // GoogleTest runs TearDown even after a failed SetUp, so zeroing gives AeadEnd a defined value
  // in that case.
  AeadCipher cipher = {};
  const std::vector<uint8_t> nonce = FromHex("070000004041424344454647");
  const std::vector<uint8_t> extra = FromHex("50515253c0c1c2c3c4c5c6c7");
  // Leaves out the terminating zero, which is not part of the vector's text.
  const size_t length = sizeof Sunscreen - 1;
};

TEST_F(Aead, SealsTheVectorApartAndInPlace) {
  std::vector<uint8_t> out(length);
  uint8_t tag[AeadTagBytes];
  const uint8_t* plain = reinterpret_cast<const uint8_t*>(Sunscreen);
  ASSERT_TRUE(AeadSeal(&cipher, nonce.data(), extra.data(), extra.size(), plain, length,
                       out.data(), tag));
  EXPECT_EQ(ToHex(out), SunscreenSealed);
  EXPECT_EQ(ToHex(tag, sizeof tag), "1ae10b594f09e26a7e902ecbd0600691");
  std::vector<uint8_t> inPlace(plain, plain + length);
  // Input and output are the same buffer. The nonce is used again only because key and text are
  // the same too; with different texts, a nonce must not repeat under one key.
  ASSERT_TRUE(AeadSeal(&cipher, nonce.data(), extra.data(), extra.size(), inPlace.data(), length,
                       inPlace.data(), tag));
  EXPECT_EQ(ToHex(inPlace), SunscreenSealed);
  // The tag comes from the in-place sealing, so a successful unseal confirms that tag as well.
  ASSERT_TRUE(AeadUnseal(&cipher, nonce.data(), extra.data(), extra.size(), inPlace.data(),
                         length, inPlace.data(), tag));
  EXPECT_EQ(std::string(inPlace.begin(), inPlace.end()), Sunscreen);
}

// Each change of what the tag covers (text, tag, extra data, nonce) fails and gives nothing.
TEST_F(Aead, RefusesAnyChangeAndClearsTheOutput) {
  enum Change { Text, Tag, Extra, Nonce };
  const std::pair<Change, const char*> changes[] = {
      {Text, "a byte of the text"}, {Tag, "a byte of the tag"},
      {Extra, "a byte of the extra data"}, {Nonce, "the nonce"}};
  for (const auto& [change, name] : changes) {
    // Fresh copies in each round make sure that exactly one thing differs from the valid vector.
    std::vector<uint8_t> sealed = FromHex(SunscreenSealed);
    std::vector<uint8_t> tag = FromHex("1ae10b594f09e26a7e902ecbd0600691");
    std::vector<uint8_t> e = extra, n = nonce;
    if (change == Text) sealed[40] ^= 1;
    if (change == Tag) tag[15] ^= 0x80;
    if (change == Extra) e[0] ^= 4;
    if (change == Nonce) n[11] ^= 1;
    // Filled with 0xAA so that zeros afterwards prove the output was cleared and not merely left
    // untouched.
    std::vector<uint8_t> out(length, 0xAA);
    EXPECT_FALSE(AeadUnseal(&cipher, n.data(), e.data(), e.size(), sealed.data(), length,
                            out.data(), tag.data())) << name;
    EXPECT_EQ(out, std::vector<uint8_t>(length, 0)) << name;
  }
}

TEST_F(Aead, CounterNonceIsTheCounterBigEndianAfterFourZeros) {
  uint8_t n[AeadNonceBytes];
  // Eight different bytes make a wrong order visible: 01 must land at index 4, right after the
  // zeros, and 08 at index 11.
  AeadCounterNonce(0x0102030405060708ULL, n);
  EXPECT_EQ(ToHex(n, sizeof n), "000000000102030405060708");
  AeadCounterNonce(0, n);
  EXPECT_EQ(ToHex(n, sizeof n), "000000000000000000000000");
}

TEST_F(CryptoPrimitives, RandomBytesDiffer) {
  // Both start as zeros, so the last check fails if nothing was written. Two honest 32-byte draws
  // being equal by chance is too unlikely to matter.
  uint8_t one[32] = {}, other[32] = {};
  RandomBytes(one, sizeof one);
  RandomBytes(other, sizeof other);
  EXPECT_NE(ToHex(one, 32), ToHex(other, 32));
  EXPECT_NE(ToHex(one, 32), std::string(64, '0'));
}

}  // namespace
