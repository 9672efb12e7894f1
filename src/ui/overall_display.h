// The whole transfer on each side: a bar and a line below the message line, and the
// sending side's share on the program's taskbar button.
#pragma once
#include <windows.h>

// Created after every other control of the main window, at its bottom.
void OverallDisplayCreate(HWND window);
// A null text empties the line, puts the bar at 0 and takes the taskbar's progress away.
void ShowOverallSending(const char* text, int percent);
void ShowOverallReceiving(const char* text, int percent);
// The short form of the sender's summary, with the bar where the transfer ended; the taskbar
// shows no progress. It stays until another text replaces it.
void ShowOverallSendingSummary(const char* text, int percent);
bool OverallSendingShowsSummary();
// Flashes the taskbar button once while the main window is not the one in front.
void FlashIfNotInFront();
