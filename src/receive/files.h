// The receiver's CREATE, RESUME, VERIFY and VERIFYSTOP.
#pragma once

void HandleCreate(const char* text);
// CONFIRM: a CREATE on an answer given ahead that no file of that name exists; refused with
// StaleAnswerCode when one does now, and otherwise a CREATE.
void HandleCreateNew(const char* text);
// OVERLAP: the file being received has ended; the CREATE held behind it, if any, is handled.
void HandleHeldCreate();
void HandleResume(const char* text);
void HandleVerify(const char* text);
void HandleVerifyStop();
