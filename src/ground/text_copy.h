// Bounded copy into a fixed text field: truncates, always zero-terminates.
#pragma once
#include <cstring>

inline void CopyText(char* destination, size_t size, const char* source) {
  size_t length = strnlen(source, size - 1);
  memcpy(destination, source, length);
  destination[length] = 0;
}
