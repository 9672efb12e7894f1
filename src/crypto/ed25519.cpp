// Ed25519 through libgcrypt's public-key calls, whose keys and signatures are S-expressions:
// the fixed-size fields go in and come out of them here, and nowhere else.
#include "crypto/ed25519.h"
#include "crypto/wipe.h"
#include <gcrypt.h>
#include <cstring>

// The value of the named token as exactly `size` bytes: libgcrypt may write an Ed25519 point
// with a 0x40 prefix (its compact form) and may drop leading zero bytes of a number.
static bool TokenBytes(gcry_sexp_t list, const char* name, uint8_t* out, size_t size) {
  gcry_sexp_t token = gcry_sexp_find_token(list, name, 0);
  if (!token) return false;
  size_t length = 0;
  const char* data = gcry_sexp_nth_data(token, 1, &length);
  bool done = false;
  // The prefix is dropped only when the value is one byte too long: 33 bytes starting with 0x40
  // become the 32 after it, while a 32-byte value that happens to start with 0x40 is kept whole.
  if (data && length == size + 1 && static_cast<uint8_t>(data[0]) == 0x40) {
    ++data;
    --length;
  }
  // A short value is aligned to the end: 31 bytes for a 32-byte field leave out[0] zero and are
  // copied from out[1] on. A value still too long is refused and `out` stays as it was.
  if (data && length <= size) {
    memset(out, 0, size - length);
    memcpy(out + size - length, data, length);
    done = true;
  }
  // `data` points into the token, so the token is released only after the copy.
  gcry_sexp_release(token);
  return done;
}

// Has libgcrypt generate the key, then copies its "d" as the seed and its "q" as the public key.
// Releasing a null expression does nothing, so the same clean-up serves when generation failed.
bool Ed25519KeyPairMake(Ed25519KeyPair* pair) {
  gcry_sexp_t parameters = nullptr;
  gcry_sexp_t key = nullptr;
  if (gcry_sexp_build(&parameters, nullptr, "(genkey(ecc(curve Ed25519)(flags eddsa)))"))
    return false;
  bool done = !gcry_pk_genkey(&key, parameters) &&
              TokenBytes(key, "d", pair->seed, Ed25519SeedBytes) &&
              TokenBytes(key, "q", pair->publicKey, Ed25519PublicBytes);
  gcry_sexp_release(parameters);
  gcry_sexp_release(key);
  // The seed may have been copied before the public key failed, so the whole pair goes.
  if (!done) Wipe(pair, sizeof *pair);
  return done;
}

// Signing and verifying both wrap the message here, so that they hash it the same way. %b takes an
// int length and then the pointer, so the length must fit an int. The caller releases the result,
// which is null on failure.
static gcry_sexp_t MessageExpression(const void* message, size_t length) {
  gcry_sexp_t data = nullptr;
  if (gcry_sexp_build(&data, nullptr, "(data(flags eddsa)(hash-algo sha512)(value %b))",
                      static_cast<int>(length), message))
    return nullptr;
  return data;
}

bool Ed25519Sign(const Ed25519KeyPair& pair, const void* message, size_t length,
                 uint8_t signature[Ed25519SignatureBytes]) {
  gcry_sexp_t key = nullptr;
  if (gcry_sexp_build(&key, nullptr, "(private-key(ecc(curve Ed25519)(flags eddsa)(q %b)(d %b)))",
                      static_cast<int>(Ed25519PublicBytes), pair.publicKey,
                      static_cast<int>(Ed25519SeedBytes), pair.seed))
    return false;
  gcry_sexp_t data = MessageExpression(message, length);
  gcry_sexp_t result = nullptr;
  // The signature is r in bytes 0 to 31 and s in bytes 32 to 63; Ed25519Verify splits it the same
  // way. On failure r may already be written.
  bool done = data && !gcry_pk_sign(&result, data, key) &&
              TokenBytes(result, "r", signature, 32) && TokenBytes(result, "s", signature + 32, 32);
  gcry_sexp_release(key);
  gcry_sexp_release(data);
  gcry_sexp_release(result);
  return done;
}

// False means a signature that does not match as well as an expression that could not be built;
// the caller cannot tell them apart.
bool Ed25519Verify(const uint8_t publicKey[Ed25519PublicBytes], const void* message, size_t length,
                   const uint8_t signature[Ed25519SignatureBytes]) {
  gcry_sexp_t key = nullptr;
  gcry_sexp_t value = nullptr;
  if (gcry_sexp_build(&key, nullptr, "(public-key(ecc(curve Ed25519)(flags eddsa)(q %b)))",
                      static_cast<int>(Ed25519PublicBytes), publicKey))
    return false;
  if (gcry_sexp_build(&value, nullptr, "(sig-val(eddsa(r %b)(s %b)))", 32, signature, 32,
                      signature + 32)) {
    gcry_sexp_release(key);
    return false;
  }
  gcry_sexp_t data = MessageExpression(message, length);
  bool good = data && gcry_pk_verify(value, data, key) == 0;
  gcry_sexp_release(key);
  gcry_sexp_release(value);
  gcry_sexp_release(data);
  return good;
}
