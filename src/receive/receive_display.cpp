// The receiving half of the main window's progress display, one piece at a time, in batches
// (see ui/display_batch.h).
#include "receive/receive_display.h"
#include "ui/display_batch.h"
#include "ui/main_window.h"

void ShowReceivingLine(const char* text) { PaneTextLater(Main.ReceivingLine, text); }

void ShowReceivingProgress(unsigned percent) { PaneProgressLater(Main.ReceivingProgress, int(percent)); }

void ShowReceivingSpeed(const char* text) { PaneTextLater(Main.ReceivingSpeed, text); }

void ClearReceivingDisplay() { SetReceivingDisplay("", 0, ""); }
