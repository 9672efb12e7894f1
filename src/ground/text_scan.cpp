// Text helpers shared by every subsystem (see text_scan.h).
#include "ground/text_scan.h"
#include <windows.h>
#include <cstring>

// Searches and trims zero-terminated text in place, without allocating. The backslash searches
// must walk forward from the start, because a byte looked at from the end could be the second half
// of a double-byte character.
char* FindLastBackslash(char* text) {
  char* last = nullptr;
  for (char* p = text; *p; p = CharNextExA(0, p, 0))
    if (*p == '\\') last = p;
  return last;
}

bool EndsWithBackslash(const char* text) {
  const char* last = nullptr;
  for (const char* p = text; *p; p = CharNextExA(0, p, 0)) last = p;
  return last != nullptr && *last == '\\';
}

void TrimBlanks(char* text) {
  size_t start = strspn(text, " ");
  // The ranges overlap, hence memmove; the extra byte carries the terminator along.
  memmove(text, text + start, strlen(text + start) + 1);
  size_t length = strlen(text);
  while (length > 0 && text[length - 1] == ' ') text[--length] = 0;
}

bool HasWord(const char* words, const char* word) {
  const size_t length = std::strlen(word);
  for (const char* p = words; *p;) {
    while (*p == ' ') ++p;
    const char* end = p;
    while (*end && *end != ' ') ++end;
    // Comparing lengths first keeps "ab" from matching the word "abc"; an empty word matches
    // nothing.
    if (static_cast<size_t>(end - p) == length && length != 0 && std::strncmp(p, word, length) == 0) return true;
    p = end;
  }
  return false;
}
