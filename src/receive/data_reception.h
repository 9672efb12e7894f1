// Data reception: writing arriving file bytes, progress, completion, write failures and
// the abort synchronisation; and the display clock and speed text both sides use.
#pragma once
#include "ground/display_clock.h"
#include <cstdint>

void ReceiveDataBytes(uint32_t count);
// PIPELINE: the bytes that came before the CREATE now handled go to its file (or are dropped,
// if it failed).
void ReceivePipelinedBytesWaiting();
void CompleteReception();
void CheckAbortSynchronization();
// Who is told that the file being received has ended, its CLOSE or ABORT DONE queued.
void ReceptionEndReportTo(void (*ended)());
// The receiving worker's reports, on the window thread.
void ReceiveWorkerProgressed();
void ReceiveWorkerFinished(int outcome, uint32_t error);
// A worker that had ended by itself when the window thread stopped it, which ends the file's
// reception where it stands: what the worker found is reported, nothing more is asked of the
// peer for that file.
void ReceiveWorkerEndedBeforeStop(int outcome);

