// LinkKeysDerive: PRK = HKDF-Extract(salt = transcript hash, input = X25519 secret), then one
// HKDF-Expand per key with a label naming its channel and direction, so that no two keys are
// alike and a record cannot be moved from one channel or direction to another.
#include "crypto/link_keys.h"
#include "crypto/hkdf.h"
#include "crypto/wipe.h"
#include <cstdio>
#include <cstring>

static bool Expand(const uint8_t prk[HmacSha256Bytes], const char* label, uint8_t key[AeadKeyBytes]) {
  return HkdfExpand(prk, label, strlen(label), key, AeadKeyBytes);
}

bool LinkKeysDerive(const uint8_t shared[X25519Bytes], const uint8_t transcript[Sha256Bytes],
                    LinkKeys* keys) {
  uint8_t prk[HmacSha256Bytes];
  bool done = HkdfExtract(transcript, Sha256Bytes, shared, X25519Bytes, prk) &&
              Expand(prk, "VOK SECURE 1 command from connecting", keys->commandFromConnecting) &&
              Expand(prk, "VOK SECURE 1 command from waiting", keys->commandFromWaiting) &&
              Expand(prk, "VOK SECURE 1 data from connecting", keys->dataFromConnecting) &&
              Expand(prk, "VOK SECURE 1 data from waiting", keys->dataFromWaiting);
  Wipe(prk, sizeof prk);
  if (!done) LinkKeysWipe(keys);
  return done;
}

void LinkKeysWipe(LinkKeys* keys) {
  Wipe(keys, sizeof *keys);
}

// The code is HMAC-SHA256 keyed by the transcript hash over a label, its first four bytes
// big-endian modulo 1,000,000: the same on both sides only when both saw the same transcript.
void LinkPairingCode(const uint8_t transcript[Sha256Bytes], char code[7]) {
  static const char label[] = "VOK SECURE 1 pairing code";
  uint8_t mac[HmacSha256Bytes] = {};
  HmacSha256(transcript, Sha256Bytes, label, sizeof label - 1, mac);
  uint32_t value = static_cast<uint32_t>(mac[0]) << 24 | static_cast<uint32_t>(mac[1]) << 16 |
                   static_cast<uint32_t>(mac[2]) << 8 | mac[3];
  snprintf(code, 7, "%06u", static_cast<unsigned>(value % 1000000));
}
