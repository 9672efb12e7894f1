// Sealing: each piece of at most RecordMostPlain bytes gets its header, its ciphertext written
// straight after it, and its tag, under the next counter nonce.
#include "net/record_layer.h"
#include <cstring>

// The counter restarts at 0, where RecordOpenerStart also begins, so both ends number the records
// alike. Starting again under the same key would repeat nonces.
bool RecordSealerStart(RecordSealer* sealer, const uint8_t key[AeadKeyBytes]) {
  sealer->counter = 0;
  return AeadStart(&sealer->cipher, key);
}

void RecordSealerEnd(RecordSealer* sealer) {
  AeadEnd(&sealer->cipher);
}

size_t RecordSealedSize(size_t length) {
  // Rounds up: 16385 bytes make 2 records, 16421 bytes in all; no text makes no record.
  size_t records = (length + RecordMostPlain - 1) / RecordMostPlain;
  return length + records * (RecordHeaderBytes + AeadTagBytes);
}

RecordOutcome RecordSeal(RecordSealer* sealer, const uint8_t* text, size_t length, uint8_t* out,
                         size_t capacity, size_t* written) {
  *written = 0;
  if (capacity < RecordSealedSize(length)) return RecordNoRoom;
  while (length > 0) {
    // Records sealed before this stop stay in `out` and are counted in *written.
    if (sealer->counter == UINT64_MAX) return RecordCountExhausted;
    size_t piece = length < RecordMostPlain ? length : RecordMostPlain;
    size_t body = piece + AeadTagBytes;
    // The header is written before sealing because the tag covers it; the largest body, 16400,
    // fits its two bytes.
    out[0] = static_cast<uint8_t>(body >> 8);
    out[1] = static_cast<uint8_t>(body);
    uint8_t nonce[AeadNonceBytes];
    AeadCounterNonce(sealer->counter++, nonce);
    if (!AeadSeal(&sealer->cipher, nonce, out, RecordHeaderBytes, text, piece,
                  out + RecordHeaderBytes, out + RecordHeaderBytes + piece))
      return RecordWrongTag;
    out += RecordHeaderBytes + body;
    *written += RecordHeaderBytes + body;
    text += piece;
    length -= piece;
  }
  return RecordGood;
}

RecordOutcome RecordSealInPlace(RecordSealer* sealer, uint8_t* buffer, size_t length, size_t capacity,
                                size_t* written) {
  *written = 0;
  if (capacity < RecordSealedSize(length)) return RecordNoRoom;
  size_t records = (length + RecordMostPlain - 1) / RecordMostPlain;
  // Checked for all records at once, before any text moves, so a refusal leaves the buffer as it
  // was.
  if (records > UINT64_MAX - sealer->counter) return RecordCountExhausted;
  constexpr size_t Step = RecordHeaderBytes + RecordMostPlain + AeadTagBytes;
  // Record i moves up by i * 18 + 2 bytes, so going forward would overwrite text not yet moved.
  // With 40000 bytes, record 2 moves its 7232 bytes first, then record 1.
  for (size_t i = records; i-- > 1;) {
    size_t piece = i + 1 == records ? length - i * RecordMostPlain : RecordMostPlain;
    memmove(buffer + i * Step + RecordHeaderBytes, buffer + i * RecordMostPlain, piece);
  }
  if (records > 0) memmove(buffer + RecordHeaderBytes, buffer, records == 1 ? length : RecordMostPlain);
  for (size_t i = 0; i < records; ++i) {
    uint8_t* record = buffer + i * Step;
    size_t piece = i + 1 == records ? length - i * RecordMostPlain : RecordMostPlain;
    size_t body = piece + AeadTagBytes;
    record[0] = static_cast<uint8_t>(body >> 8);
    record[1] = static_cast<uint8_t>(body);
    uint8_t nonce[AeadNonceBytes];
    AeadCounterNonce(sealer->counter++, nonce);
    uint8_t* text = record + RecordHeaderBytes;
    // Text is encrypted over itself; the tag fills the 16 bytes the moves left free before the
    // next header.
    if (!AeadSeal(&sealer->cipher, nonce, record, RecordHeaderBytes, text, piece, text, text + piece))
      return RecordWrongTag;
    *written += RecordHeaderBytes + body;
  }
  return RecordGood;
}
