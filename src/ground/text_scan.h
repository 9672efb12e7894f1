// Text helpers shared by every subsystem. The scans step whole characters with CharNextExA
// (code page 0) and compare first bytes only, so a Shift-JIS trail byte equal to a backslash
// is never taken for one.
#pragma once

// True when one of the blank-separated words of the text is that word.
bool HasWord(const char* words, const char* word);
// The position of the last backslash, or nullptr when there is none.
char* FindLastBackslash(char* text);
// True when the last character is a backslash.
bool EndsWithBackslash(const char* text);
// Removes leading blanks (the space character only) by moving the text to the front, then
// trailing blanks; a text of blanks only becomes empty.
void TrimBlanks(char* text);
