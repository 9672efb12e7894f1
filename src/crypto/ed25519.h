// Ed25519 signatures: each VOK installation's identity key signs its side of the handshake,
// and the peer's signature is checked against the identity key it presents or was trusted with.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t Ed25519SeedBytes = 32;
constexpr size_t Ed25519PublicBytes = 32;
constexpr size_t Ed25519SignatureBytes = 64;

// The private half is the 32-byte seed of RFC 8032; the public half is kept beside it.
struct Ed25519KeyPair {
  uint8_t seed[Ed25519SeedBytes];
  uint8_t publicKey[Ed25519PublicBytes];
};

bool Ed25519KeyPairMake(Ed25519KeyPair* pair);
bool Ed25519Sign(const Ed25519KeyPair& pair, const void* message, size_t length,
                 uint8_t signature[Ed25519SignatureBytes]);
bool Ed25519Verify(const uint8_t publicKey[Ed25519PublicBytes], const void* message, size_t length,
                   const uint8_t signature[Ed25519SignatureBytes]);
