// X25519 over libgcrypt's gcry_ecc_mul_point on Curve25519.
#include "crypto/x25519.h"
#include "crypto/random_bytes.h"
#include "crypto/wipe.h"
#include <gcrypt.h>
#include <cstring>

// Makes key pairs and shared secrets from one scalar multiplication: by the base point for a
// public key, by the peer's public key for the secret.
bool X25519(const uint8_t scalar[X25519Bytes], const uint8_t point[X25519Bytes],
            uint8_t out[X25519Bytes]) {
  return gcry_ecc_mul_point(GCRY_ECC_CURVE25519, out, scalar, point) == 0;
}

bool X25519KeyPairMake(X25519KeyPair* pair) {
  // The curve's base point, u = 9, in little-endian order.
  static const uint8_t basePoint[X25519Bytes] = {9};
  RandomBytes(pair->secretKey, X25519Bytes);
  return X25519(pair->secretKey, basePoint, pair->publicKey);
}

bool X25519SharedSecret(const X25519KeyPair& own, const uint8_t peerPublic[X25519Bytes],
                        uint8_t shared[X25519Bytes]) {
  if (!X25519(own.secretKey, peerPublic, shared)) return false;
  uint8_t any = 0;
  // Gathers the bits of all bytes, so any stays 0 only for an all-zero result.
  for (size_t i = 0; i < X25519Bytes; ++i) any |= shared[i];
  return any != 0;
}

void X25519KeyPairWipe(X25519KeyPair* pair) {
  Wipe(pair, sizeof *pair);
}
