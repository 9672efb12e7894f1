// DigestLetters (a SHA-1 digest as 40 letters A to P, high nibble first) and the
// AttributeCharacter of old peers (0x20 plus the bits, 0xA0 for none).
#include "protocol/field_codecs.h"

void DigestLettersEncode(const uint8_t digest[20], char out[41]) {
  for (int i = 0; i < 20; ++i) {
    out[2 * i] = static_cast<char>('A' + (digest[i] >> 4));
    out[2 * i + 1] = static_cast<char>('A' + (digest[i] & 0x0F));
  }
  out[40] = 0;
}

bool DigestLettersDecode(const char* letters, uint8_t digest[20]) {
  for (int i = 0; i < 40; ++i)
    if (letters[i] < 'A' || letters[i] > 'P') return false;
  for (int i = 0; i < 20; ++i)
    digest[i] = static_cast<uint8_t>(((letters[2 * i] - 'A') << 4) | (letters[2 * i + 1] - 'A'));
  return true;
}

char AttributeCharacterEncode(uint8_t bits) {
  return static_cast<char>(bits == 0 ? 0xA0 : 0x20 + bits);
}

bool AttributeCharacterDecode(char byte, uint8_t mask, bool isFolder, uint8_t* bits) {
  // A folder's byte is read as signed: 0x80 and up turn negative and carry bits outside any mask.
  int value = isFolder ? static_cast<int>(static_cast<signed char>(byte))
                       : static_cast<int>(static_cast<unsigned char>(byte));
  value -= 0x20;
  if (value == 0x80) {
    *bits = 0;
    return true;
  }
  if (value & ~static_cast<int>(mask)) return false;
  *bits = static_cast<uint8_t>(value);
  return true;
}

bool DecimalFieldDecode(const char** text, uint64_t max, uint64_t* value) {
  const char* at = *text;
  uint64_t result = 0;
  int digits = 0;
  for (; *at >= '0' && *at <= '9'; ++at, ++digits) {
    const uint64_t digit = uint64_t(*at - '0');
    if (digits == 20 || result > (max - digit) / 10) return false;
    result = result * 10 + digit;
  }
  if (digits == 0) return false;
  *value = result;
  *text = at;
  return true;
}
