// X25519 key agreement: a fresh key pair for every connection and the secret shared with the
// peer's public key (forward secrecy: the pair is dropped when the connection ends).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t X25519Bytes = 32;

struct X25519KeyPair {
  uint8_t secretKey[X25519Bytes];
  uint8_t publicKey[X25519Bytes];
};

bool X25519KeyPairMake(X25519KeyPair* pair);
// The scalar multiplication itself, little-endian as RFC 7748 writes it (the scalar clamped).
bool X25519(const uint8_t scalar[X25519Bytes], const uint8_t point[X25519Bytes],
            uint8_t out[X25519Bytes]);
// False when the peer's key is one of the few small-order points whose result is all zeros:
// such a key would let the peer fix the secret without knowing ours.
bool X25519SharedSecret(const X25519KeyPair& own, const uint8_t peerPublic[X25519Bytes],
                        uint8_t shared[X25519Bytes]);
void X25519KeyPairWipe(X25519KeyPair* pair);
