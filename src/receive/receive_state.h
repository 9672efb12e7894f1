// ReceiveState: everything the receiving side knows about its current file.
#pragma once
#include <windows.h>
#include <cstdint>
#include "protocol/command_lines.h"

struct ReceiveStateRecord {
  char ReceivePath[1024];
  char ReceiveName[1024];
  uint8_t ReceiveAttributes;
  uint8_t ReceiveResult;
  int AbortPending;
  int ReceiverVerifyPending;
  uint64_t ReceivedBytes;
  uint64_t ReceiveSize;
  uint64_t AbortAt;
  uint64_t VerifyLength;
  HANDLE ReceiveFile;          // INVALID_HANDLE_VALUE when none is open
  FILETIME ReceiveTimes[3];    // creation, last access, last write
  // Bytes came beyond a file's announced end: the connection ends, and until it does every
  // further byte on the DataChannel is dropped unreported.
  int DataBeyondFile;
  // PIPELINE: bytes of files whose CREATE failed, still to come on the DataChannel and to be
  // dropped before any other.
  uint64_t DiscardAhead;
  // OVERLAP: the CREATE of the next file, which came while this one was being received; it
  // is handled once this file has ended.
  int CreateHeld;
  int HeldCreateNew;           // the held line is a CREATENEW (CONFIRM)
  char HeldCreateLine[MaxCommandLine + 1];
  // CANCEL: the sender said that the next ABORT AT of the open file is its user's cancel;
  // it goes with the file.
  int SenderCancelled;
};
extern ReceiveStateRecord Receiver;

// Zeroes the record and marks ReceiveFile invalid.
void ReceiveStateClear();
// Closes ReceiveFile if one is open and marks it invalid.
void ReceiveFileClose();
bool ReceiveFileIsOpen();
// DIR and MKDIR may arrive while a file is being received. The path they resolve must not
// replace that file's ReceivePath, by which its completion sets its attributes and the
// completion, abort and ReturnToIdle lines name it: hold it before, restore it after.
void ReceivePathHold();
void ReceivePathRestore();
