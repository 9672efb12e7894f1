// The names Windows would not create as asked: reserved device names, and names that cannot
// serve as a file or folder name.
#pragma once

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-COM9, LPT0-LPT9 and COM or LPT with a superscript
// 1, 2 or 3, in any case, with or without an extension and blanks before it.
bool IsReservedDeviceName(const char* name, unsigned length);
// True when a name could not serve as a folder name: "." or "..", only dots and blanks with
// a blank among them, one of the eleven forbidden characters, a reserved device name, or a
// control character.
bool IsUnusableName(const char* name);
// True when a peer's name (blanks around it already trimmed) can name its folder: not empty,
// not only dots and blanks, shorter than 256 characters and no unusable name. HELLO names and
// the names other VOKs announce on the network both obey it.
bool IsUsablePeerName(const char* name);
