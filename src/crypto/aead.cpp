// The AEAD over libgcrypt's GCRY_CIPHER_CHACHA20 in GCRY_CIPHER_MODE_POLY1305: setting the
// nonce starts a new message, then the extra data is authenticated before the text.
#include "crypto/aead.h"
#include <gcrypt.h>
#include <cstring>

// Seals and opens messages with a libgcrypt cipher handle that AeadStart keys and AeadEnd closes.
// AeadSeal and AeadUnseal share Begin, which sets the nonce and feeds in the extra data; they then
// process the text as one final piece and read or check the tag. The key stays in the handle
// between messages, so each sealed message needs a nonce not yet used with that key.
static gcry_cipher_hd_t Handle(AeadCipher* cipher) {
  return static_cast<gcry_cipher_hd_t>(cipher->handle);
}

bool AeadStart(AeadCipher* cipher, const uint8_t key[AeadKeyBytes]) {
  gcry_cipher_hd_t handle = nullptr;
  // Cleared first, so that a failed start leaves a null handle, which Begin refuses and AeadEnd
  // skips.
  cipher->handle = nullptr;
  if (gcry_cipher_open(&handle, GCRY_CIPHER_CHACHA20, GCRY_CIPHER_MODE_POLY1305,
                       GCRY_CIPHER_SECURE))
    return false;
  if (gcry_cipher_setkey(handle, key, AeadKeyBytes)) {
    gcry_cipher_close(handle);
    return false;
  }
  cipher->handle = handle;
  return true;
}

void AeadEnd(AeadCipher* cipher) {
  if (cipher->handle) gcry_cipher_close(Handle(cipher));
  cipher->handle = nullptr;
}

void AeadCounterNonce(uint64_t counter, uint8_t nonce[AeadNonceBytes]) {
  memset(nonce, 0, 4);
  // Most significant byte first: counter 258 puts 1 in nonce[10] and 2 in nonce[11].
  for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<uint8_t>(counter >> (56 - 8 * i));
}

static bool Begin(AeadCipher* cipher, const uint8_t nonce[AeadNonceBytes], const void* extra,
                  size_t extraLength) {
  if (!cipher->handle) return false;
  if (gcry_cipher_setiv(Handle(cipher), nonce, AeadNonceBytes)) return false;
  // libgcrypt returns zero for success, hence the negation; with no extra data the call is left
  // out and Begin succeeds.
  return extraLength == 0 || !gcry_cipher_authenticate(Handle(cipher), extra, extraLength);
}

bool AeadSeal(AeadCipher* cipher, const uint8_t nonce[AeadNonceBytes], const void* extra,
              size_t extraLength, const uint8_t* in, size_t length, uint8_t* out,
              uint8_t tag[AeadTagBytes]) {
  if (!Begin(cipher, nonce, extra, extraLength)) return false;
  gcry_cipher_final(Handle(cipher));
  // A null input of length 0 tells libgcrypt to work in place on `out`.
  bool done = in == out ? !gcry_cipher_encrypt(Handle(cipher), out, length, nullptr, 0)
                        : !gcry_cipher_encrypt(Handle(cipher), out, length, in, length);
  return done && !gcry_cipher_gettag(Handle(cipher), tag, AeadTagBytes);
}

bool AeadUnseal(AeadCipher* cipher, const uint8_t nonce[AeadNonceBytes], const void* extra,
                size_t extraLength, const uint8_t* in, size_t length, uint8_t* out,
                const uint8_t tag[AeadTagBytes]) {
  if (!Begin(cipher, nonce, extra, extraLength)) return false;
  gcry_cipher_final(Handle(cipher));
  bool done = in == out ? !gcry_cipher_decrypt(Handle(cipher), out, length, nullptr, 0)
                        : !gcry_cipher_decrypt(Handle(cipher), out, length, in, length);
  // The text is already in `out` before its tag is checked, so a failure has to clear it; in
  // place, that clears the ciphertext too.
  if (done && !gcry_cipher_checktag(Handle(cipher), tag, AeadTagBytes)) return true;
  memset(out, 0, length);
  return false;
}
