// Text helpers shared by every subsystem (see text_scan.h).
#include "ground/text_scan.h"
#include <windows.h>
#include <cstring>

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
  memmove(text, text + start, strlen(text + start) + 1);
  size_t length = strlen(text);
  while (length > 0 && text[length - 1] == ' ') text[--length] = 0;
}
