// Opening: whole records are opened straight from the bytes given; only a record cut by the
// chunk's end is copied aside until the rest comes. The length is checked before a byte of
// the body is waited for, so a hostile length never makes the opener hold more than one record.
#include "net/record_layer.h"
#include <cstring>

bool RecordOpenerStart(RecordOpener* opener, const uint8_t key[AeadKeyBytes]) {
  opener->counter = 0;
  opener->pendingLength = 0;
  opener->failure = RecordGood;
  return AeadStart(&opener->cipher, key);
}

void RecordOpenerEnd(RecordOpener* opener) {
  AeadEnd(&opener->cipher);
  memset(opener->pending, 0, sizeof opener->pending);
  opener->pendingLength = 0;
}

static RecordOutcome Fail(RecordOpener* opener, RecordOutcome outcome) {
  opener->failure = outcome;
  opener->pendingLength = 0;
  return outcome;
}

static RecordOutcome LengthCheck(const uint8_t header[RecordHeaderBytes], size_t* body) {
  *body = static_cast<size_t>(header[0]) << 8 | header[1];
  if (*body > RecordMostBody) return RecordTooLong;
  if (*body <= AeadTagBytes) return RecordEmpty;
  return RecordGood;
}

// Opens one whole record (header and body) into out.
static RecordOutcome OpenOne(RecordOpener* opener, const uint8_t* record, size_t body, uint8_t* out) {
  if (opener->counter == UINT64_MAX) return RecordCountExhausted;
  uint8_t nonce[AeadNonceBytes];
  AeadCounterNonce(opener->counter++, nonce);
  size_t textLength = body - AeadTagBytes;
  if (!AeadUnseal(&opener->cipher, nonce, record, RecordHeaderBytes, record + RecordHeaderBytes,
                  textLength, out, record + RecordHeaderBytes + textLength))
    return RecordWrongTag;
  return RecordGood;
}

// Adds bytes to the pending record; true once it is whole (its header checked on the way).
static RecordOutcome FillPending(RecordOpener* opener, const uint8_t** bytes, size_t* length,
                                 bool* whole) {
  *whole = false;
  size_t want = RecordHeaderBytes;
  size_t body = 0;
  if (opener->pendingLength >= RecordHeaderBytes) {
    LengthCheck(opener->pending, &body);
    want = RecordHeaderBytes + body;
  }
  size_t take = want - opener->pendingLength;
  if (take > *length) take = *length;
  memcpy(opener->pending + opener->pendingLength, *bytes, take);
  opener->pendingLength += take;
  *bytes += take;
  *length -= take;
  if (opener->pendingLength == RecordHeaderBytes && want == RecordHeaderBytes) {
    RecordOutcome check = LengthCheck(opener->pending, &body);
    if (check != RecordGood) return check;
    return *length > 0 ? FillPending(opener, bytes, length, whole) : RecordGood;
  }
  *whole = opener->pendingLength == want && want > RecordHeaderBytes;
  return RecordGood;
}

RecordOutcome RecordOpen(RecordOpener* opener, const uint8_t* bytes, size_t length, uint8_t* out,
                         size_t capacity, size_t* written) {
  *written = 0;
  if (opener->failure != RecordGood) return opener->failure;
  if (capacity < length + RecordMostBytes) return RecordNoRoom;
  while (opener->pendingLength > 0 && length > 0) {
    bool whole = false;
    RecordOutcome filled = FillPending(opener, &bytes, &length, &whole);
    if (filled != RecordGood) return Fail(opener, filled);
    if (!whole) continue;
    size_t body = opener->pendingLength - RecordHeaderBytes;
    RecordOutcome opened = OpenOne(opener, opener->pending, body, out + *written);
    if (opened != RecordGood) return Fail(opener, opened);
    *written += body - AeadTagBytes;
    opener->pendingLength = 0;
  }
  while (length >= RecordHeaderBytes) {
    size_t body = 0;
    RecordOutcome check = LengthCheck(bytes, &body);
    if (check != RecordGood) return Fail(opener, check);
    if (length < RecordHeaderBytes + body) break;
    RecordOutcome opened = OpenOne(opener, bytes, body, out + *written);
    if (opened != RecordGood) return Fail(opener, opened);
    *written += body - AeadTagBytes;
    bytes += RecordHeaderBytes + body;
    length -= RecordHeaderBytes + body;
  }
  if (length > 0) {
    memcpy(opener->pending, bytes, length);
    opener->pendingLength = length;
  }
  return RecordGood;
}

RecordOutcome RecordOpenerFinish(RecordOpener* opener) {
  if (opener->failure != RecordGood) return opener->failure;
  if (opener->pendingLength > 0) return Fail(opener, RecordTruncated);
  return RecordGood;
}
