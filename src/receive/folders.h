// The receiver's answers to DIR and its handling of MKDIR.
#pragma once
#include <cstdint>

void HandleDir(const char* text);
void HandleMkdir(uint8_t attributes);
