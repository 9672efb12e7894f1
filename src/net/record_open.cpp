// Opening: whole records are opened straight from the bytes given; only a record cut by the
// chunk's end is copied aside until the rest comes. The length is checked before a byte of
// the body is waited for, so a hostile length never makes the opener hold more than one record.
// A large piece's whole records may be opened by several lanes, each its range of them.
#include "net/record_layer.h"
#include <cstring>

bool RecordOpenerStart(RecordOpener* opener, const uint8_t key[AeadKeyBytes]) {
  opener->counter = 0;
  opener->pendingLength = 0;
  opener->failure = RecordGood;
  return RecordCiphersStart(opener->ciphers, key);
}

void RecordOpenerEnd(RecordOpener* opener) {
  RecordCiphersEnd(opener->ciphers);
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

// Opens one whole record (header and body) numbered `counter` into out.
static RecordOutcome OpenNumbered(AeadCipher* cipher, uint64_t counter, const uint8_t* record, size_t body,
                                  uint8_t* out) {
  if (counter == UINT64_MAX) return RecordCountExhausted;
  uint8_t nonce[AeadNonceBytes];
  AeadCounterNonce(counter, nonce);
  size_t textLength = body - AeadTagBytes;
  if (!AeadUnseal(cipher, nonce, record, RecordHeaderBytes, record + RecordHeaderBytes,
                  textLength, out, record + RecordHeaderBytes + textLength))
    return RecordWrongTag;
  return RecordGood;
}

static RecordOutcome OpenOne(RecordOpener* opener, const uint8_t* record, size_t body, uint8_t* out) {
  RecordOutcome outcome = OpenNumbered(&opener->ciphers[0], opener->counter, record, body, out);
  if (outcome == RecordGood) ++opener->counter;
  return outcome;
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

// Where a lane's whole records begin: in the bytes, in the text, and the first one's number.
struct LaneStart {
  size_t at;
  size_t textAt;
  uint64_t counter;
};

struct OpenLanesJob {
  RecordOpener* opener;
  const uint8_t* bytes;
  uint8_t* out;
  int lanes;
  LaneStart starts[RecordLanesMost + 1];   // [lanes]: behind the last whole record
  RecordOutcome outcomes[RecordLanesMost];
  size_t failedAt[RecordLanesMost];       // in the text: where a lane's failed record went
};

// The lane's records, in order, until the first that fails.
static void OpenLane(void* context, int lane) {
  OpenLanesJob& job = *static_cast<OpenLanesJob*>(context);
  if (lane >= job.lanes) return;
  size_t at = job.starts[lane].at, textAt = job.starts[lane].textAt;
  uint64_t counter = job.starts[lane].counter;
  job.outcomes[lane] = RecordGood;
  while (at < job.starts[lane + 1].at) {
    size_t body = static_cast<size_t>(job.bytes[at]) << 8 | job.bytes[at + 1];
    RecordOutcome opened = OpenNumbered(&job.opener->ciphers[lane], counter++, job.bytes + at, body, job.out + textAt);
    if (opened != RecordGood) {
      job.outcomes[lane] = opened;
      job.failedAt[lane] = textAt;
      return;
    }
    at += RecordHeaderBytes + body;
    textAt += body - AeadTagBytes;
  }
}

// Walks the headers of the whole records at the front of the bytes and gives each lane those
// that begin in its share of them; a bad length ends the walk (the records before it open).
static RecordOutcome SplitWholeRecords(OpenLanesJob& job, size_t length) {
  size_t at = 0, textAt = 0;
  uint64_t counter = job.opener->counter;
  int lane = 0;
  RecordOutcome check = RecordGood;
  while (length - at >= RecordHeaderBytes) {
    size_t body = 0;
    check = LengthCheck(job.bytes + at, &body);
    if (check != RecordGood) break;
    if (length - at < RecordHeaderBytes + body) break;
    while (lane < job.lanes && at >= length * size_t(lane) / size_t(job.lanes)) job.starts[lane++] = {at, textAt, counter};
    at += RecordHeaderBytes + body;
    textAt += body - AeadTagBytes;
    ++counter;
  }
  while (lane <= job.lanes) job.starts[lane++] = {at, textAt, counter};
  return check;
}

// Lanes pay for their wake-up only with a few records each.
constexpr size_t BytesPerLaneLeast = 4 * RecordMostBytes;

RecordOutcome RecordOpen(RecordOpener* opener, const uint8_t* bytes, size_t length, uint8_t* out,
                         size_t capacity, size_t* written, const RecordLanes* lanes) {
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
  OpenLanesJob job = {};
  job.opener = opener;
  job.bytes = bytes;
  job.out = out + *written;
  const bool inLanes = lanes && lanes->count > 1 && length >= BytesPerLaneLeast * size_t(lanes->count);
  job.lanes = !inLanes ? 1 : lanes->count < RecordLanesMost ? lanes->count : RecordLanesMost;
  RecordOutcome check = SplitWholeRecords(job, length);
  if (inLanes)
    lanes->run(lanes->pool, OpenLane, &job);
  else
    OpenLane(&job, 0);
  const LaneStart& end = job.starts[job.lanes];
  for (int lane = 0; lane < job.lanes; ++lane) {
    if (job.outcomes[lane] == RecordGood) continue;
    // The first failure: what later lanes opened goes too.
    memset(job.out + job.failedAt[lane], 0, end.textAt - job.failedAt[lane]);
    *written += job.failedAt[lane];
    return Fail(opener, job.outcomes[lane]);
  }
  *written += end.textAt;
  opener->counter = end.counter;
  if (check != RecordGood) return Fail(opener, check);
  bytes += end.at;
  length -= end.at;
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
