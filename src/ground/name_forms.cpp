// The forms of a name (see name_forms.h): strict UTF-8, and its conversions to UTF-16 for the
// file calls and to and from the ANSI code page for the peers and the panes that use it.
#include "ground/name_forms.h"
#include <cstring>

bool Utf8IsValid(const char* text, size_t length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = p + length;
  while (p < end) {
    const unsigned c = *p;
    if (c == 0) return false;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int more;
    unsigned low = 0x80, high = 0xBF;   // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) low = 0xA0;        // overlong below U+0800
      if (c == 0xED) high = 0x9F;       // U+D800..U+DFFF, the surrogate halves
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) low = 0x90;        // overlong below U+10000
      if (c == 0xF4) high = 0x8F;       // above U+10FFFF
    } else {
      return false;                     // a continuation byte, C0/C1 overlongs, F5 and up
    }
    if (end - p <= more) return false;
    if (p[1] < low || p[1] > high) return false;
    for (int i = 2; i <= more; ++i)
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    p += more + 1;
  }
  return true;
}

bool Utf8FromWide(const wchar_t* wide, int count, char* out, size_t size) {
  if (size == 0) return false;
  out[0] = 0;
  if (count == 0) return true;
  // With its NUL counted in, the text may fill the whole field.
  const int room = static_cast<int>(size) - (count < 0 ? 0 : 1);
  const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, count, out, room,
                                          nullptr, nullptr);
  if (written <= 0) {
    out[0] = 0;
    return false;
  }
  if (count >= 0 || out[written - 1] != 0) out[written] = 0;
  return true;
}

bool Utf8FromCodePage(const char* bytes, char* out, size_t size) {
  static wchar_t wide[8192];
  if (size == 0) return false;
  out[0] = 0;
  if (bytes[0] == 0) return true;
  const int count = MultiByteToWideChar(CP_ACP, 0, bytes, -1, wide, sizeof wide / sizeof wide[0]);
  return count > 0 && Utf8FromWide(wide, -1, out, size);
}

bool CodePageFromUtf8(const char* utf8, char* out, size_t size) {
  static wchar_t wide[8192];
  if (size == 0) return false;
  out[0] = 0;
  if (utf8[0] == 0) return true;
  if (!Utf8IsValid(utf8, strlen(utf8))) return false;
  if (MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, sizeof wide / sizeof wide[0]) <= 0) return false;
  // UTF-8 as the code page writes every character and takes neither the flag nor the question.
  const bool utf8System = GetACP() == CP_UTF8;
  BOOL usedStandIn = FALSE;
  const int written = WideCharToMultiByte(CP_ACP, utf8System ? 0 : WC_NO_BEST_FIT_CHARS, wide, -1, out,
                                          static_cast<int>(size), nullptr, utf8System ? nullptr : &usedStandIn);
  if (written <= 0 || usedStandIn) {
    out[0] = 0;
    return false;
  }
  return true;
}

const char* ShownName(const char* utf8) {
  // Room for the longest line's text: no character takes more bytes in a code page than in
  // UTF-8, so nothing a command line holds is cut.
  static char shown[4][8192];
  static wchar_t wide[8192];
  static int next;
  char* out = shown[next];
  next = (next + 1) % 4;
  // No best fit here either: "L" shown for "Ł" would name a file that is not the one meant.
  const DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int count = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, sizeof wide / sizeof wide[0]);
  if (count <= 0 || WideCharToMultiByte(CP_ACP, flags, wide, -1, out, sizeof shown[0], nullptr, nullptr) <= 0)
    std::strncpy(out, utf8, sizeof shown[0] - 1);
  out[sizeof shown[0] - 1] = 0;
  return out;
}

WidePath::WidePath(const char* utf8) {
  text[0] = 0;
  const size_t length = strlen(utf8);
  if (length == 0 || !Utf8IsValid(utf8, length)) return;
  if (MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text, sizeof text / sizeof text[0]) <= 0) text[0] = 0;
}

char* PathLastBackslash(char* path) { return std::strrchr(path, '\\'); }

bool PathEndsWithBackslash(const char* path) {
  const size_t length = strlen(path);
  return length > 0 && path[length - 1] == '\\';
}

void PathAppendBackslash(char* path, size_t size) {
  if (PathEndsWithBackslash(path)) return;
  const size_t length = strlen(path);
  if (length + 1 < size) {
    path[length] = '\\';
    path[length + 1] = 0;
  }
}
