// The trusted link's records, as pure functions over bytes (the sockets call them): a record
// is a 2-byte big-endian length, then that many bytes of ChaCha20-Poly1305 ciphertext and its
// 16-byte tag. The length is the record's extra authenticated data and the nonce is the
// record's number in its direction, so a changed length, a record replayed, dropped or put
// out of order all fail as a wrong tag.
#pragma once
#include <cstddef>
#include <cstdint>
#include "crypto/aead.h"

constexpr size_t RecordHeaderBytes = 2;
constexpr size_t RecordMostPlain = 16384;
constexpr size_t RecordMostBody = RecordMostPlain + AeadTagBytes;
constexpr size_t RecordMostBytes = RecordHeaderBytes + RecordMostBody;

enum RecordOutcome {
  RecordGood,           // every whole record so far opened; more bytes may complete the next
  RecordWrongTag,       // forged, changed, replayed, dropped or reordered
  RecordTooLong,        // a length beyond RecordMostBody
  RecordEmpty,          // a length without text (at most a tag): never sealed
  RecordTruncated,      // the stream ended inside a record
  RecordCountExhausted, // 2^64 records in one direction: the nonce would repeat
  RecordNoRoom,         // the caller's output buffer is smaller than the promise below
};

struct RecordSealer {
  AeadCipher cipher;
  uint64_t counter;
};

struct RecordOpener {
  AeadCipher cipher;
  uint64_t counter;
  uint8_t pending[RecordMostBytes];   // the start of a record that arrived in pieces
  size_t pendingLength;
  RecordOutcome failure;              // once not RecordGood, every later call answers it
};

bool RecordSealerStart(RecordSealer* sealer, const uint8_t key[AeadKeyBytes]);
void RecordSealerEnd(RecordSealer* sealer);
// The bytes that RecordSeal makes of `length` bytes of text.
size_t RecordSealedSize(size_t length);
// Seals the text as records of at most RecordMostPlain bytes each into `out`, which holds
// RecordSealedSize(length) bytes; *written is what was put there.
RecordOutcome RecordSeal(RecordSealer* sealer, const uint8_t* text, size_t length, uint8_t* out,
                         size_t capacity, size_t* written);

// The same records made in place: the text at the front of `buffer` is spread to where each
// record's text goes (from the last record back, so nothing is overwritten before it moved)
// and sealed there; `capacity` holds RecordSealedSize(length). A worker seals the chunk it
// read without a second buffer.
RecordOutcome RecordSealInPlace(RecordSealer* sealer, uint8_t* buffer, size_t length, size_t capacity,
                                size_t* written);

bool RecordOpenerStart(RecordOpener* opener, const uint8_t key[AeadKeyBytes]);
void RecordOpenerEnd(RecordOpener* opener);
// Takes the next bytes of the stream, any number, cut anywhere, and gives in `out` the text
// of every record they complete; `out` must hold length + RecordMostBytes. Nothing of a record
// whose tag fails reaches `out`; the text of the good records before it has.
RecordOutcome RecordOpen(RecordOpener* opener, const uint8_t* bytes, size_t length, uint8_t* out,
                         size_t capacity, size_t* written);
// The stream ended: RecordTruncated when part of a record is still waiting.
RecordOutcome RecordOpenerFinish(RecordOpener* opener);
