// Paths and ECHO text at the wire's edge: held as UTF-8 inside VOK (ground/name_forms.h), they
// travel in UTF-8 to a peer that agreed UTF8 and in the ANSI code page to any other peer, whose
// lines are then exactly the bytes of a peer without the extension.
#pragma once
#include <cstddef>

// The path or text in the peer's form; false when a character has no form there (the code
// page lacks it), and out is then empty.
bool WireTextFrom(const char* utf8, char* out, size_t size);
// True when the path can be written in the peer's form.
bool WireTextWritable(const char* utf8);
// The peer's path or text in UTF-8; false when it is not valid UTF-8 from a UTF8 peer (an
// overlong form, a surrogate half, a truncated sequence), or does not fit.
bool TextFromWire(const char* wire, char* out, size_t size);
// Where the path of a received line begins: its first backslash, found by whole characters
// of the peer's form (a Shift-JIS trail byte equal to 0x5C is no backslash); nullptr if none.
const char* WirePathStart(const char* line);
