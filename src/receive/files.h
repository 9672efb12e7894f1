// The receiver's CREATE, RESUME, VERIFY and VERIFYSTOP.
#pragma once

void HandleCreate(const char* text);
// OVERLAP: the file being received has ended; the CREATE held behind it, if any, is handled.
void HandleHeldCreate();
void HandleResume(const char* text);
void HandleVerify(const char* text);
void HandleVerifyStop();
