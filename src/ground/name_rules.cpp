// The names Windows would not create as asked: reserved device names, and names that cannot
// serve as a file or folder name. Received paths, peer names and new names all obey them.
#include "ground/name_rules.h"
#include <windows.h>
#include "ground/name_forms.h"
#include <cstring>

// The digit of COM and LPT device names: 0 to 9, or a superscript one, two or three, which
// Windows takes for the same digits (in code page 1252 the bytes 0xB9, 0xB2 and 0xB3).
static bool IsDeviceDigit(char c) {
  if (c >= '0' && c <= '9') return true;
  wchar_t wide = 0;
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &c, 1, &wide, 1) != 1) return false;
  return wide == 0x00B9 || wide == 0x00B2 || wide == 0x00B3;
}

// The same superscripts in UTF-8: 0xC2 followed by 0xB9, 0xB2 or 0xB3.
static bool IsUtf8DeviceDigit(const char* digit) {
  return digit[0] == '\xC2' && (digit[1] == '\xB9' || digit[1] == '\xB2' || digit[1] == '\xB3');
}

bool IsReservedDeviceName(const char* name, unsigned length) {
  // Windows ignores what follows the first dot and blanks before it, so "con .txt" is CON.
  unsigned base = 0;
  while (base < length && name[base] != '.') ++base;
  while (base > 0 && name[base - 1] == ' ') --base;
  auto upper = [name](unsigned i) {
    char c = name[i];
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
  };
  if (base == 3) {
    static const char* const names[] = {"CON", "PRN", "AUX", "NUL"};
    for (const char* reserved : names)
      if (upper(0) == reserved[0] && upper(1) == reserved[1] && upper(2) == reserved[2])
        return true;
    return false;
  }
  if ((base == 4 && IsDeviceDigit(name[3])) || (base == 5 && IsUtf8DeviceDigit(name + 3))) {
    bool com = upper(0) == 'C' && upper(1) == 'O' && upper(2) == 'M';
    bool lpt = upper(0) == 'L' && upper(1) == 'P' && upper(2) == 'T';
    return com || lpt;
  }
  // The console's input and output, which a file name opens as readily as CON.
  if (base == 6 || base == 7) {
    const char* console = base == 6 ? "CONIN$" : "CONOUT$";
    for (unsigned i = 0; i < base; ++i)
      if (upper(i) != console[i]) return false;
    return true;
  }
  return false;
}

// Windows trims trailing dots and blanks, so ". ." would name the folder "." itself.
static bool IsDotsWithBlank(const char* name) {
  return name[0] != 0 && strspn(name, ". ") == strlen(name) && strchr(name, ' ') != nullptr;
}

bool IsUnusableName(const char* name) {
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || IsDotsWithBlank(name)) return true;
  if (IsReservedDeviceName(name, static_cast<unsigned>(strlen(name)))) return true;
  // The name is UTF-8, where no byte of a character other than ASCII is below 0x80.
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || strchr("\\/:,;*?\"<>|", c)) return true;
  }
  return false;
}

// Windows trims a folder name's trailing dots and blanks: a name of nothing else, "..." as
// much as "..", would name the SaveToFolder itself or the folder above it.
bool IsUsablePeerName(const char* name) {
  const size_t length = strlen(name);
  char utf8[1024];
  if (!Utf8FromCodePage(name, utf8, sizeof utf8)) return false;
  return strspn(name, ". ") != length && length < 256 && !IsUnusableName(utf8);
}
