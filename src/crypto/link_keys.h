// The trusted link's keys, one per channel and direction, from the key agreement's shared
// secret and the hash of the handshake's transcript (HKDF-SHA256), and the six-digit pairing
// code both users compare, from the transcript alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include "crypto/aead.h"
#include "crypto/sha256.h"
#include "crypto/x25519.h"

struct LinkKeys {
  uint8_t commandFromConnecting[AeadKeyBytes];   // sealed by the side that connected
  uint8_t commandFromWaiting[AeadKeyBytes];      // sealed by the side that waited
  uint8_t dataFromConnecting[AeadKeyBytes];
  uint8_t dataFromWaiting[AeadKeyBytes];
};

bool LinkKeysDerive(const uint8_t shared[X25519Bytes], const uint8_t transcript[Sha256Bytes],
                    LinkKeys* keys);
void LinkKeysWipe(LinkKeys* keys);
// Six decimal digits and a NUL.
void LinkPairingCode(const uint8_t transcript[Sha256Bytes], char code[7]);
