// The forms a file or folder name takes, and the conversions between them. Inside VOK a path
// is held as UTF-8 in the fixed `char` fields it always had (bounded copies stay as they are,
// and a backslash byte is always a separator: no byte of a UTF-8 character is 0x5C). Every
// file call converts it to UTF-16 at the call (WidePath); the wire converts it at its edge:
// UTF-8 for a peer that agreed UTF8, the ANSI code page for any other peer (see wire_names.h).
#pragma once
#include <windows.h>
#include <cstddef>

// A path for a wide file call, converted from its internal UTF-8 form. A path that is not
// valid UTF-8, or longer than the field, becomes the empty text, which no file call finds.
struct WidePath {
  explicit WidePath(const char* utf8);
  wchar_t text[1100];
};

// Strict UTF-8: no overlong form, no surrogate half, nothing above U+10FFFF, no truncated
// sequence and no NUL within the length.
bool Utf8IsValid(const char* text, size_t length);
// UTF-16 (count characters, or -1 up to its NUL) into NUL-terminated UTF-8; false when a
// surrogate half stands alone or the text does not fit (out is then empty).
bool Utf8FromWide(const wchar_t* wide, int count, char* out, size_t size);
// The ANSI code page's bytes into UTF-8 as a file call of that code page would read them
// (CreateFileA's own conversion); false when they do not fit (out is then empty).
bool Utf8FromCodePage(const char* bytes, char* out, size_t size);
// UTF-8 into the ANSI code page; false when a character has no form there (no best fit: a
// look-alike would name another file), the text is not valid UTF-8 or it does not fit.
bool CodePageFromUtf8(const char* utf8, char* out, size_t size);
// UTF-8 for showing in the code page's log and panes: what the code page lacks becomes '?'.
// One of four rotating buffers, valid for the next three calls.
const char* ShownName(const char* utf8);

// Byte scans of a UTF-8 path: every backslash byte is a separator.
char* PathLastBackslash(char* path);
bool PathEndsWithBackslash(const char* path);
// Appends "\" unless the path already ends with one (an empty path gets one too), if it fits.
void PathAppendBackslash(char* path, size_t size);
