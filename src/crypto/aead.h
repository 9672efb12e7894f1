// ChaCha20-Poly1305 (RFC 8439) sealing and opening with one key: the records of the trusted
// link. One AeadCipher per channel and direction, kept for the connection, as opening a
// libgcrypt cipher per record would cost more than the record.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t AeadKeyBytes = 32;
constexpr size_t AeadNonceBytes = 12;
constexpr size_t AeadTagBytes = 16;

struct AeadCipher {
  void* handle;   // libgcrypt's cipher, null until AeadStart
};

bool AeadStart(AeadCipher* cipher, const uint8_t key[AeadKeyBytes]);
void AeadEnd(AeadCipher* cipher);
// The 96-bit nonce of record number `counter`: four zero bytes, then the counter big-endian.
void AeadCounterNonce(uint64_t counter, uint8_t nonce[AeadNonceBytes]);
// Encrypts `length` bytes from `in` to `out` (the same buffer or apart) and gives the tag.
bool AeadSeal(AeadCipher* cipher, const uint8_t nonce[AeadNonceBytes], const void* extra,
              size_t extraLength, const uint8_t* in, size_t length, uint8_t* out,
              uint8_t tag[AeadTagBytes]);
// Decrypts and checks the tag; on a wrong tag `out` is cleared and false comes back, so that
// nothing of a forged record can be used.
bool AeadUnseal(AeadCipher* cipher, const uint8_t nonce[AeadNonceBytes], const void* extra,
                size_t extraLength, const uint8_t* in, size_t length, uint8_t* out,
                const uint8_t tag[AeadTagBytes]);
