// The main window's transfer panes, log panes and SendList, and the free-space lines, are
// brought up to date in batches: writes are noted at once and reach the controls at most four
// times a second, whenever one of them is read, and before the program waits for the user.
#pragma once
#include <windows.h>

// A text for one of the batched panes: the transfer panes (the two lines, bars and speeds)
// and the free-space lines of the main window and the save-to dialog.
void PaneTextLater(HWND control, const char* text);
void PaneProgressLater(HWND bar, int percent);
// Whether the batched pane's latest text, shown or still due, is that text.
bool PaneTextIs(HWND control, const char* text);
// The SendList is about to change: it stops repainting until the next catch-up.
void SendListChangesBegin();
// Reads the free space of SaveToFolder's volume and writes the free-space panes.
bool UpdateFreeSpace();
// After a received file: the panes' next catch-up reads the free space again. Only the
// panes show it then; a CREATE reads it itself before comparing a size with it.
void UpdateFreeSpaceLater();
// Everything noted so far reaches the controls now.
void DisplayCatchUp();
// The same, when the last catch-up is a quarter of a second old or more, except the hidden
// log window's pane, which waits until it is read or shown.
void DisplayCatchUpWhenDue();
// Reading the control's text (or bar position), or setting its text from outside, brings
// every batched control up to date first.
void CatchUpBeforeReads(HWND control);
// Registers the batching with the log, which tells it of each line logged.
void DisplayFollowsLog();
