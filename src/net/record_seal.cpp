// Sealing: each piece of at most RecordMostPlain bytes gets its header, its ciphertext written
// straight after it, and its tag, under the next counter nonce; a chunk sealed in place may be
// sealed by several lanes, each its range of the chunk's records.
#include "net/record_layer.h"
#include <cstring>

bool RecordCiphersStart(AeadCipher ciphers[RecordLanesMost], const uint8_t key[AeadKeyBytes]) {
  for (int lane = 0; lane < RecordLanesMost; ++lane) ciphers[lane].handle = nullptr;
  for (int lane = 0; lane < RecordLanesMost; ++lane)
    if (!AeadStart(&ciphers[lane], key)) {
      RecordCiphersEnd(ciphers);
      return false;
    }
  return true;
}

void RecordCiphersEnd(AeadCipher ciphers[RecordLanesMost]) {
  for (int lane = 0; lane < RecordLanesMost; ++lane) AeadEnd(&ciphers[lane]);
}

bool RecordSealerStart(RecordSealer* sealer, const uint8_t key[AeadKeyBytes]) {
  sealer->counter = 0;
  return RecordCiphersStart(sealer->ciphers, key);
}

void RecordSealerEnd(RecordSealer* sealer) {
  RecordCiphersEnd(sealer->ciphers);
}

size_t RecordSealedSize(size_t length) {
  size_t records = (length + RecordMostPlain - 1) / RecordMostPlain;
  return length + records * (RecordHeaderBytes + AeadTagBytes);
}

RecordOutcome RecordSeal(RecordSealer* sealer, const uint8_t* text, size_t length, uint8_t* out,
                         size_t capacity, size_t* written) {
  *written = 0;
  if (capacity < RecordSealedSize(length)) return RecordNoRoom;
  while (length > 0) {
    if (sealer->counter == UINT64_MAX) return RecordCountExhausted;
    size_t piece = length < RecordMostPlain ? length : RecordMostPlain;
    size_t body = piece + AeadTagBytes;
    out[0] = static_cast<uint8_t>(body >> 8);
    out[1] = static_cast<uint8_t>(body);
    uint8_t nonce[AeadNonceBytes];
    AeadCounterNonce(sealer->counter++, nonce);
    if (!AeadSeal(&sealer->ciphers[0], nonce, out, RecordHeaderBytes, text, piece,
                  out + RecordHeaderBytes, out + RecordHeaderBytes + piece))
      return RecordWrongTag;
    out += RecordHeaderBytes + body;
    *written += RecordHeaderBytes + body;
    text += piece;
    length -= piece;
  }
  return RecordGood;
}

// The records [first, end) of a spread chunk, sealed with one lane's cipher.
struct SealLanesJob {
  RecordSealer* sealer;
  uint8_t* buffer;
  size_t length;
  size_t records;
  uint64_t counter;   // the first record's number
  int lanes;
  bool failed[RecordLanesMost];
};

constexpr size_t RecordStep = RecordHeaderBytes + RecordMostPlain + AeadTagBytes;

static void SealLane(void* context, int lane) {
  SealLanesJob& job = *static_cast<SealLanesJob*>(context);
  if (lane >= job.lanes) return;
  const size_t first = job.records * size_t(lane) / size_t(job.lanes);
  const size_t end = job.records * size_t(lane + 1) / size_t(job.lanes);
  job.failed[lane] = false;
  for (size_t i = first; i < end; ++i) {
    uint8_t* record = job.buffer + i * RecordStep;
    size_t piece = i + 1 == job.records ? job.length - i * RecordMostPlain : RecordMostPlain;
    size_t body = piece + AeadTagBytes;
    record[0] = static_cast<uint8_t>(body >> 8);
    record[1] = static_cast<uint8_t>(body);
    uint8_t nonce[AeadNonceBytes];
    AeadCounterNonce(job.counter + i, nonce);
    uint8_t* text = record + RecordHeaderBytes;
    if (!AeadSeal(&job.sealer->ciphers[lane], nonce, record, RecordHeaderBytes, text, piece, text, text + piece)) {
      job.failed[lane] = true;
      return;
    }
  }
}

// Lanes pay for their wake-up only with a few records each.
constexpr size_t RecordsPerLaneLeast = 4;

RecordOutcome RecordSealInPlace(RecordSealer* sealer, uint8_t* buffer, size_t length, size_t capacity,
                                size_t* written, const RecordLanes* lanes) {
  *written = 0;
  if (capacity < RecordSealedSize(length)) return RecordNoRoom;
  size_t records = (length + RecordMostPlain - 1) / RecordMostPlain;
  if (records > UINT64_MAX - sealer->counter) return RecordCountExhausted;
  for (size_t i = records; i-- > 1;) {
    size_t piece = i + 1 == records ? length - i * RecordMostPlain : RecordMostPlain;
    memmove(buffer + i * RecordStep + RecordHeaderBytes, buffer + i * RecordMostPlain, piece);
  }
  if (records > 0) memmove(buffer + RecordHeaderBytes, buffer, records == 1 ? length : RecordMostPlain);
  SealLanesJob job = {sealer, buffer, length, records, sealer->counter, 1, {}};
  if (lanes && lanes->count > 1 && records >= RecordsPerLaneLeast * size_t(lanes->count)) {
    job.lanes = lanes->count < RecordLanesMost ? lanes->count : RecordLanesMost;
    lanes->run(lanes->pool, SealLane, &job);
  } else {
    SealLane(&job, 0);
  }
  for (int lane = 0; lane < job.lanes; ++lane)
    if (job.failed[lane]) return RecordWrongTag;
  sealer->counter += records;
  *written = RecordSealedSize(length);
  return RecordGood;
}
