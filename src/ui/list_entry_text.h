// One list box entry's text in UTF-8, read as wide characters: Wine's ANSI
// LB_GETTEXT copies through a fixed buffer of 512 wide characters and faults on longer ones.
#pragma once
#include <windows.h>
#include <cstddef>

// False when the entry is missing or its text does not fit the field whole.
bool ListEntryText(HWND list, int index, char* text, size_t size);
