// The trusted link's records: text sealed and opened again whatever pieces the socket cuts the
// stream into, each way a record can be bad ending the stream with its reason and none of its
// text, random damage that never yields text, the keys of the link, and the records' speed.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <random>
#include <vector>
#include "crypto/link_keys.h"
#include "crypto_bytes.h"
#include "net/record_layer.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t length, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(length);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

class RecordLayer : public CryptoTest {
 protected:
  void SetUp() override {
    CryptoTest::SetUp();
    ASSERT_TRUE(RecordSealerStart(&sealer, key.data()));
    ASSERT_TRUE(RecordOpenerStart(&opener, key.data()));
  }
  void TearDown() override {
    RecordSealerEnd(&sealer);
    RecordOpenerEnd(&opener);
  }
  // Each text sealed by one call; the records of all of them, back to back.
  Bytes Seal(const std::vector<Bytes>& texts) {
    Bytes stream;
    for (const Bytes& text : texts) {
      Bytes out(RecordSealedSize(text.size()));
      size_t written = 0;
      EXPECT_EQ(RecordSeal(&sealer, text.data(), text.size(), out.data(), out.size(), &written),
                RecordGood);
      EXPECT_EQ(written, out.size());
      stream.insert(stream.end(), out.begin(), out.begin() + written);
    }
    return stream;
  }
  // Feeds the stream in pieces of the given sizes (the last repeated); the text that came out
  // and the first outcome that was not good, or the finish's.
  RecordOutcome Open(const Bytes& stream, const std::vector<size_t>& pieces, Bytes* text) {
    size_t at = 0, piece = 0;
    while (at < stream.size()) {
      size_t length = std::min(pieces[std::min(piece++, pieces.size() - 1)], stream.size() - at);
      Bytes out(length + RecordMostBytes);
      size_t written = 0;
      RecordOutcome outcome = RecordOpen(&opener, stream.data() + at, length, out.data(),
                                         out.size(), &written);
      text->insert(text->end(), out.begin(), out.begin() + written);
      if (outcome != RecordGood) return outcome;
      at += length;
    }
    return RecordOpenerFinish(&opener);
  }
  const Bytes key = Pattern(AeadKeyBytes, 1);
  RecordSealer sealer = {};
  RecordOpener opener = {};
};

TEST_F(RecordLayer, RoundTripOverRandomChunkings) {
  std::mt19937 random(7);
  for (int round = 0; round < 12; ++round) {
    const std::vector<Bytes> texts = {Pattern(1, round), Pattern(RecordMostPlain, round + 1),
                                      Pattern(RecordMostPlain + 1, round + 2),
                                      Pattern(random() % 70000, round + 3), Pattern(3, round + 4)};
    Bytes joined;
    for (const Bytes& t : texts) joined.insert(joined.end(), t.begin(), t.end());
    const Bytes stream = Seal(texts);
    std::vector<size_t> pieces;
    for (int i = 0; i < 400; ++i)
      pieces.push_back(round == 0 ? 1 : 1 + random() % (round % 2 ? 40 : 3 * RecordMostBytes));
    Bytes text;
    ASSERT_EQ(Open(stream, pieces, &text), RecordGood) << "round " << round;
    ASSERT_EQ(text, joined) << "round " << round;
    RecordSealerEnd(&sealer);
    RecordOpenerEnd(&opener);
    ASSERT_TRUE(RecordSealerStart(&sealer, key.data()));
    ASSERT_TRUE(RecordOpenerStart(&opener, key.data()));
  }
  EXPECT_EQ(RecordSealedSize(0), 0u);
  EXPECT_EQ(RecordSealedSize(RecordMostPlain + 1), RecordMostPlain + 1 + 2 * (2 + AeadTagBytes));
}

struct BadCase {
  const char* what;
  void (*change)(Bytes& stream, size_t recordBytes, const Bytes& otherKeyRecord);
  RecordOutcome outcome;
  size_t goodRecords;   // records whose text comes out before the failure
};

// Three records of 100 bytes of text each (118 bytes on the wire), then the change.
const size_t TextBytes = 100;
const BadCase BadCases[] = {
    {"a flipped byte of text", [](Bytes& s, size_t r, const Bytes&) { s[r + 2 + 50] ^= 0x20; },
     RecordWrongTag, 1},
    {"a flipped byte of the tag", [](Bytes& s, size_t r, const Bytes&) { s[2 * r - 1] ^= 1; },
     RecordWrongTag, 1},
    {"a shorter length", [](Bytes& s, size_t r, const Bytes&) { s[r + 1] -= 1; },
     RecordWrongTag, 1},
    {"a length beyond the limit",
     [](Bytes& s, size_t r, const Bytes&) { s[r] = 0x40; s[r + 1] = 0x11; }, RecordTooLong, 1},
    {"the largest length", [](Bytes& s, size_t, const Bytes&) { s[0] = 0xFF; s[1] = 0xFF; },
     RecordTooLong, 0},
    {"a length of a tag alone", [](Bytes& s, size_t r, const Bytes&) { s[2 * r] = 0; s[2 * r + 1] = 16; },
     RecordEmpty, 2},
    {"a length of zero", [](Bytes& s, size_t, const Bytes&) { s[0] = 0; s[1] = 0; }, RecordEmpty, 0},
    {"cut inside the last record", [](Bytes& s, size_t, const Bytes&) { s.resize(s.size() - 5); },
     RecordTruncated, 2},
    {"cut inside the last header", [](Bytes& s, size_t r, const Bytes&) { s.resize(2 * r + 1); },
     RecordTruncated, 2},
    {"the first record replayed",
     [](Bytes& s, size_t r, const Bytes&) { s.insert(s.begin() + r, s.begin(), s.begin() + r); },
     RecordWrongTag, 1},
    {"two records swapped",
     [](Bytes& s, size_t r, const Bytes&) { std::swap_ranges(s.begin(), s.begin() + r, s.begin() + r); },
     RecordWrongTag, 0},
    {"a record dropped", [](Bytes& s, size_t r, const Bytes&) { s.erase(s.begin() + r, s.begin() + 2 * r); },
     RecordWrongTag, 1},
    {"a record of another key in its place",
     [](Bytes& s, size_t r, const Bytes& other) { std::copy(other.begin(), other.end(), s.begin() + r); },
     RecordWrongTag, 1},
};

// The worker seals its chunk in place: byte for byte the records RecordSeal makes apart, at
// the lengths around a record's edge, and the counter goes on from both alike.
TEST_F(RecordLayer, SealingInPlaceMakesTheSameRecords) {
  RecordSealer inPlace = {};
  ASSERT_TRUE(RecordSealerStart(&inPlace, key.data()));
  for (size_t length : {size_t(0), size_t(1), RecordMostPlain - 1, RecordMostPlain, RecordMostPlain + 1,
                        3 * RecordMostPlain + 7, size_t(1) << 20}) {
    SCOPED_TRACE(length);
    const Bytes text = Pattern(length, uint32_t(length));
    const Bytes apart = Seal({text});
    Bytes buffer(RecordSealedSize(length) + 1, 0xEE);
    std::copy(text.begin(), text.end(), buffer.begin());
    size_t written = 0;
    EXPECT_EQ(RecordSealInPlace(&inPlace, buffer.data(), length, buffer.size() - 1, &written), RecordGood);
    ASSERT_EQ(written, apart.size());
    EXPECT_TRUE(std::equal(apart.begin(), apart.end(), buffer.begin()));
    EXPECT_EQ(buffer.back(), 0xEE);   // nothing beyond the records
    EXPECT_EQ(inPlace.counter, sealer.counter);
  }
  size_t written = 0;
  Bytes small(RecordSealedSize(100) - 1);
  EXPECT_EQ(RecordSealInPlace(&inPlace, small.data(), 100, small.size(), &written), RecordNoRoom);
  RecordSealerEnd(&inPlace);
}

TEST_F(RecordLayer, EachBadRecordEndsTheStreamWithItsReasonAndNoneOfItsText) {
  const Bytes otherKey = Pattern(AeadKeyBytes, 2);
  for (const BadCase& c : BadCases) {
    for (size_t piece : {size_t(1), size_t(7), size_t(100000)}) {
      RecordSealerEnd(&sealer);
      RecordOpenerEnd(&opener);
      ASSERT_TRUE(RecordSealerStart(&sealer, key.data()));
      ASSERT_TRUE(RecordOpenerStart(&opener, key.data()));
      const std::vector<Bytes> texts = {Pattern(TextBytes, 11), Pattern(TextBytes, 12),
                                        Pattern(TextBytes, 13)};
      Bytes stream = Seal(texts);
      RecordSealer other = {};
      ASSERT_TRUE(RecordSealerStart(&other, otherKey.data()));
      Bytes otherRecord(RecordSealedSize(TextBytes));
      size_t written = 0;
      RecordSeal(&other, texts[1].data(), TextBytes, otherRecord.data(), otherRecord.size(), &written);
      RecordSealerEnd(&other);
      const size_t recordBytes = stream.size() / 3;
      c.change(stream, recordBytes, otherRecord);
      Bytes text;
      EXPECT_EQ(Open(stream, {piece}, &text), c.outcome) << c.what << ", pieces of " << piece;
      Bytes expected;
      for (size_t i = 0; i < c.goodRecords; ++i) expected.insert(expected.end(), texts[i].begin(), texts[i].end());
      EXPECT_EQ(text, expected) << c.what << ", pieces of " << piece;
      // A failed opener stays failed: good bytes after it give nothing.
      Bytes out(RecordMostBytes + 1);
      uint8_t more = 0;
      EXPECT_EQ(RecordOpen(&opener, &more, 1, out.data(), out.size(), &written), c.outcome) << c.what;
      EXPECT_EQ(written, 0u) << c.what;
    }
  }
}

// A hostile length is refused when its header arrives, before its body is waited for.
TEST_F(RecordLayer, LengthBeyondTheLimitIsRefusedAtOnce) {
  const uint8_t header[] = {0x40, 0x11};
  Bytes out(2 + RecordMostBytes);
  size_t written = 0;
  EXPECT_EQ(RecordOpen(&opener, header, 1, out.data(), out.size(), &written), RecordGood);
  EXPECT_EQ(RecordOpen(&opener, header + 1, 1, out.data(), out.size(), &written), RecordTooLong);
  EXPECT_EQ(RecordOpen(&opener, header, 1, out.data(), RecordMostBytes, &written), RecordTooLong);
  RecordOpener fresh = {};
  ASSERT_TRUE(RecordOpenerStart(&fresh, key.data()));
  EXPECT_EQ(RecordOpen(&fresh, header, 2, out.data(), RecordMostBytes + 1, &written), RecordNoRoom);
  RecordOpenerEnd(&fresh);
  Bytes small(10);
  EXPECT_EQ(RecordSeal(&sealer, header, 2, small.data(), small.size(), &written), RecordNoRoom);
}

// Random flips, cuts and insertions: never a crash, and what comes out is always the text of
// whole records before the first one touched.
TEST_F(RecordLayer, RandomDamageNeverGivesText) {
  std::mt19937 random(99);
  for (int round = 0; round < 300; ++round) {
    RecordSealerEnd(&sealer);
    RecordOpenerEnd(&opener);
    ASSERT_TRUE(RecordSealerStart(&sealer, key.data()));
    ASSERT_TRUE(RecordOpenerStart(&opener, key.data()));
    std::vector<Bytes> texts;
    for (int i = 0; i < 4; ++i) texts.push_back(Pattern(1 + random() % 3000, round * 4 + i));
    Bytes stream = Seal(texts);
    std::vector<size_t> ends;
    size_t end = 0;
    for (const Bytes& t : texts) ends.push_back(end += RecordSealedSize(t.size()));
    size_t first = random() % stream.size();
    // A stream cut between two records is whole as far as records go: the connection's end
    // is what tells of it.
    bool cutBetween = false;
    switch (random() % 3) {
      case 0: stream[first] ^= static_cast<uint8_t>(1 + random() % 255); break;
      case 1:
        stream.resize(first);
        cutBetween = first == 0 || std::find(ends.begin(), ends.end(), first) != ends.end();
        break;
      default: stream.insert(stream.begin() + first, static_cast<uint8_t>(random())); break;
    }
    Bytes text;
    RecordOutcome outcome = Open(stream, {1 + random() % 5000}, &text);
    EXPECT_EQ(outcome == RecordGood, cutBetween) << "round " << round;
    Bytes expected;
    for (size_t i = 0; i < texts.size() && ends[i] <= first; ++i)
      expected.insert(expected.end(), texts[i].begin(), texts[i].end());
    EXPECT_EQ(text, expected) << "round " << round << " at " << first;
  }
}

TEST_F(RecordLayer, LinkKeysDifferByChannelDirectionAndTranscript) {
  const Bytes shared = Pattern(X25519Bytes, 5);
  Bytes transcript = Pattern(Sha256Bytes, 6);
  LinkKeys keys = {}, changed = {};
  ASSERT_TRUE(LinkKeysDerive(shared.data(), transcript.data(), &keys));
  const uint8_t* all[] = {keys.commandFromConnecting, keys.commandFromWaiting,
                          keys.dataFromConnecting, keys.dataFromWaiting};
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) EXPECT_NE(ToHex(all[i], 32), ToHex(all[j], 32)) << i << j;
  char code[7], otherCode[7];
  LinkPairingCode(transcript.data(), code);
  EXPECT_EQ(strlen(code), 6u);
  EXPECT_EQ(strspn(code, "0123456789"), 6u);
  transcript[31] ^= 1;
  ASSERT_TRUE(LinkKeysDerive(shared.data(), transcript.data(), &changed));
  LinkPairingCode(transcript.data(), otherCode);
  EXPECT_STRNE(code, otherCode);
  EXPECT_NE(ToHex(keys.commandFromConnecting, 32), ToHex(changed.commandFromConnecting, 32));
  EXPECT_NE(ToHex(keys.dataFromWaiting, 32), ToHex(changed.dataFromWaiting, 32));
}

// Not a limit: the speed of sealing and opening 1 MiB pieces, printed for the record (the link
// must later keep up with the plain transfer, 0.4 to 1 GB/s under Wine).
TEST_F(RecordLayer, SpeedOfSealAndOpen) {
  const size_t mebibyte = 1 << 20;
  const int rounds = 64;
  const Bytes text = Pattern(mebibyte, 3);
  Bytes sealed(RecordSealedSize(mebibyte)), opened(sealed.size() + RecordMostBytes);
  LARGE_INTEGER frequency, start, sealedAt, openedAt;
  QueryPerformanceFrequency(&frequency);
  double sealTime = 0, openTime = 0;
  for (int i = 0; i < rounds; ++i) {
    size_t written = 0;
    QueryPerformanceCounter(&start);
    ASSERT_EQ(RecordSeal(&sealer, text.data(), mebibyte, sealed.data(), sealed.size(), &written), RecordGood);
    QueryPerformanceCounter(&sealedAt);
    ASSERT_EQ(RecordOpen(&opener, sealed.data(), written, opened.data(), opened.size(), &written), RecordGood);
    QueryPerformanceCounter(&openedAt);
    ASSERT_EQ(written, mebibyte);
    sealTime += double(sealedAt.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    openTime += double(openedAt.QuadPart - sealedAt.QuadPart) / double(frequency.QuadPart);
  }
  ASSERT_EQ(memcmp(opened.data(), text.data(), mebibyte), 0);
  const double bytes = double(rounds) * mebibyte;
  printf("records of %u bytes: seal %.0f MB/s, open %.0f MB/s, seal + open %.0f MB/s\n",
         unsigned(RecordMostPlain), bytes / sealTime / 1e6, bytes / openTime / 1e6,
         bytes / (sealTime + openTime) / 1e6);
}

}  // namespace
