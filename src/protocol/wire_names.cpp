// Paths and ECHO text converted at the wire's edge (see wire_names.h).
#include "protocol/wire_names.h"
#include "ground/app_state.h"
#include "ground/name_forms.h"
#include <windows.h>
#include <cstring>

// A UTF8 peer's form is the held one: copied whole when it is well-formed and fits.
static bool CopyWellFormed(const char* text, char* out, size_t size) {
  const size_t length = strlen(text);
  if (size == 0 || length >= size || !Utf8IsValid(text, length)) {
    if (size) out[0] = 0;
    return false;
  }
  memcpy(out, text, length + 1);
  return true;
}

bool WireTextFrom(const char* utf8, char* out, size_t size) {
  return App.PeerUtf8 ? CopyWellFormed(utf8, out, size) : CodePageFromUtf8(utf8, out, size);
}

bool WireTextWritable(const char* utf8) {
  static char wire[8192];
  return WireTextFrom(utf8, wire, sizeof wire);
}

bool TextFromWire(const char* wire, char* out, size_t size) {
  return App.PeerUtf8 ? CopyWellFormed(wire, out, size) : Utf8FromCodePage(wire, out, size);
}

const char* WirePathStart(const char* line) {
  if (App.PeerUtf8) return strchr(line, '\\');
  for (const char* p = line; *p; p = CharNextExA(0, p, 0))
    if (*p == '\\') return p;
  return nullptr;
}
