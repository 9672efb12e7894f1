// HKDF-SHA256 in the extract-then-expand form, over libgcrypt's HMAC (gcry_mac): the libgcrypt
// of Debian 12 (1.10.1) has no HKDF of its own.
#include "crypto/hkdf.h"
#include <gcrypt.h>
#include <cstring>

// Computes HMAC-SHA256 and, on top of it, the two steps of HKDF. HkdfExtract is a single HMAC with
// the salt as its key, and its result is the prk that HkdfExpand stretches to the wanted length.
// HkdfExpand drives gcry_mac itself, since each of its blocks is fed from several pieces. When a
// function returns false, its output must not be used.
bool HmacSha256(const void* key, size_t keyLength, const void* data, size_t length,
                uint8_t mac[HmacSha256Bytes]) {
  gcry_mac_hd_t handle = nullptr;
  if (gcry_mac_open(&handle, GCRY_MAC_HMAC_SHA256, GCRY_MAC_FLAG_SECURE, nullptr)) return false;
  size_t macLength = HmacSha256Bytes;
  bool done = !gcry_mac_setkey(handle, key, keyLength) &&
              (length == 0 || !gcry_mac_write(handle, data, length)) &&
              !gcry_mac_read(handle, mac, &macLength) && macLength == HmacSha256Bytes;
  gcry_mac_close(handle);
  return done;
}

bool HkdfExtract(const void* salt, size_t saltLength, const void* input, size_t inputLength,
                 uint8_t prk[HmacSha256Bytes]) {
  static const uint8_t zeros[HmacSha256Bytes] = {};
  if (saltLength == 0) {
    salt = zeros;
    saltLength = sizeof zeros;
  }
  return HmacSha256(salt, saltLength, input, inputLength, prk);
}

// T(i) = HMAC(PRK, T(i-1) | info | i), the output their concatenation cut to length.
bool HkdfExpand(const uint8_t prk[HmacSha256Bytes], const void* info, size_t infoLength,
                uint8_t* out, size_t outLength) {
  // The block number is a single byte starting at 1, so 255 blocks of 32 bytes, 8160 in all, are
  // the most.
  if (outLength > HkdfMostOutput) return false;
  gcry_mac_hd_t handle = nullptr;
  if (gcry_mac_open(&handle, GCRY_MAC_HMAC_SHA256, GCRY_MAC_FLAG_SECURE, nullptr)) return false;
  uint8_t block[HmacSha256Bytes] = {};
  // Zero in the first round, because T(0) is empty; afterwards the whole previous block is fed in.
  size_t blockLength = 0;
  bool done = true;
  for (uint8_t counter = 1; done && outLength > 0; ++counter) {
    size_t macLength = HmacSha256Bytes;
    done = !gcry_mac_reset(handle) && !gcry_mac_setkey(handle, prk, HmacSha256Bytes) &&
           (blockLength == 0 || !gcry_mac_write(handle, block, blockLength)) &&
           (infoLength == 0 || !gcry_mac_write(handle, info, infoLength)) &&
           !gcry_mac_write(handle, &counter, 1) && !gcry_mac_read(handle, block, &macLength);
    blockLength = HmacSha256Bytes;
    // For 42 bytes the first round takes 32 and the second 10, and the loop ends with outLength at
    // 0.
    size_t take = outLength < HmacSha256Bytes ? outLength : HmacSha256Bytes;
    memcpy(out, block, take);
    out += take;
    outLength -= take;
  }
  gcry_mac_close(handle);
  memset(block, 0, sizeof block);
  return done;
}
