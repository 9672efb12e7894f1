// Clears key material before its memory is left, in a way the compiler does not drop as a
// store nobody reads.
#pragma once
#include <cstddef>
#include <cstdint>

inline void Wipe(void* data, size_t length) {
  volatile uint8_t* bytes = static_cast<volatile uint8_t*>(data);
  for (size_t i = 0; i < length; ++i) bytes[i] = 0;
}
