// Field encodings shared by several commands: DigestLetters, AttributeCharacter and the plain
// decimal counts of the extensions' lines.
#pragma once
#include <cstdint>

// 40 letters, two per digest byte, high nibble first, 'A' + nibble; out gets a NUL too (41 bytes).
void DigestLettersEncode(const uint8_t digest[20], char out[41]);
// false when any of the 40 letters lies outside 'A'..'P'.
bool DigestLettersDecode(const char* letters, uint8_t digest[20]);
// 0x20 plus the bits; 0xA0 for a file without bits.
char AttributeCharacterEncode(uint8_t bits);
// Reads an old peer's attribute byte: false when it uses bits outside the mask.
// For MKDIR (isFolder) the byte is taken as signed, so 0x80 and up are refused.
bool AttributeCharacterDecode(char byte, uint8_t mask, bool isFolder, uint8_t* bits);
// A plain decimal count: one to twenty digits, no sign, blank or other character, at most max.
// On success *text is moved past the digits.
bool DecimalFieldDecode(const char** text, uint64_t max, uint64_t* value);
