// The sending line, progress bar and speed text of the main window, as the sender sets them.
#pragma once
#include <cstdint>

void SendDisplayLine(const char* text);
void SendDisplayProgress(int percent);
void SendDisplaySpeed(const char* text);
// The file being sent: "<size> Byte: <name>", the progress at percent, no speed yet. While a
// pause waits for the file to end, the line says so instead ("Pausing after <name>...").
void SendDisplayFile(uint64_t size, const char* name, int percent);
// A pause waits for the file of that name to end: the line says so, now and for any file line
// written meanwhile. nullptr: no pause waits (the line is left as it is).
void SendDisplayPausingAfter(const char* name);
// The pause that waited was taken back: a line still saying it shows the file's line again,
// or nothing when the file has none yet.
void SendDisplayPausingTakenBack(bool fileLineShown);
// Empty line and speed, progress 0.
void SendDisplayClear();
void SendResumeButtonsShow(bool shown);
