// SenderState: everything the sender knows about the current SendList entry.
#pragma once
#include <windows.h>
#include <cstdint>

struct SenderStateRecord {
  char LocalPath[1024];
  char RemoteFolder[1024];
  char RemoteName[1024];
  char OriginalName[1024];
  char RenameSuffix[1024];
  uint8_t LocalAttributes;
  uint8_t RemoteAttributes;
  uint8_t LocalDigest[20];
  uint8_t RemoteDigest[20];
  int AbortRequested;      // the receiver asked with ABORT REQUEST
  int AbortedLocally;      // the sender gave the file up itself (read failure, channel, memory)
  int AbortDone;
  int CancelRequested;     // the user cancelled the file; the next step gives it up
  int FolderPrompt;        // the prompt asks about a dropped folder named like an earlier top
  int SenderVerifyPending;
  int DataWithCreate;      // the file's bytes went out behind its CREATE, before CREATE2 (PIPELINE)
  int AnsweredAhead;       // its DIR was answered ahead: the CREATE goes as CREATENEW (CONFIRM)
  int AbortAtSent;         // the receiver's ABORT REQUEST is answered already
  int32_t DirReply;        // -1 awaited; 0, 1, 2 as answered; 3 resume candidate
  int32_t CreateReply;
  int32_t CloseReply;
  int32_t ResumeChoice;    // -1 pending, 0 digest ready, 1 read failed, 2 Resume Now, 3 Don't Resume
  int32_t VerifyReply;
  uint64_t LocalSize;
  uint64_t RemoteSize;
  uint64_t BytesToRead;
  uint64_t SendVerifyLength;
  uint64_t SendVerifiedBytes;
  HANDLE SendFile;         // INVALID_HANDLE_VALUE when none is open
  int SendFileSetsTimes;   // SendFile was opened with the right to set its times
  FILETIME LocalTimes[3];  // creation, last access, last write
  FILETIME RemoteWriteTime;
  uint64_t LastSendDisplay;
};
extern SenderStateRecord Sender;

// Zeroes the record and marks SendFile invalid.
void SenderStateClear();
// The size, times and attributes of the file as its look-up found them.
void StoreLookedUpFile(SenderStateRecord& file, const WIN32_FIND_DATAA& found);
