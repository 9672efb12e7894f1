// The receiver's CREATE, RESUME, VERIFY and VERIFYSTOP.
#pragma once

void HandleCreate(const char* text);
void HandleResume(const char* text);
void HandleVerify(const char* text);
void HandleVerifyStop();
