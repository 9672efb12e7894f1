// HMAC-SHA256 and HKDF-SHA256 (extract, then expand): the keys of the trusted link come from
// the key agreement's secret and the handshake's transcript through these.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t HmacSha256Bytes = 32;
constexpr size_t HkdfMostOutput = 255 * HmacSha256Bytes;

bool HmacSha256(const void* key, size_t keyLength, const void* data, size_t length,
                uint8_t mac[HmacSha256Bytes]);
// The pseudorandom key from input keying material; an empty salt stands for 32 zero bytes.
bool HkdfExtract(const void* salt, size_t saltLength, const void* input, size_t inputLength,
                 uint8_t prk[HmacSha256Bytes]);
// outLength bytes (at most HkdfMostOutput) of key from the pseudorandom key and the context.
bool HkdfExpand(const uint8_t prk[HmacSha256Bytes], const void* info, size_t infoLength,
                uint8_t* out, size_t outLength);
