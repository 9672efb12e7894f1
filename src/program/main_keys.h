// The main loop's look at a key message before it is dispatched.
#pragma once
#include <windows.h>

// True when the key was taken (and must not be dispatched): Ctrl+V over the main window with
// files on the clipboard, which queues them as a drop would, or an accelerator of the active
// window.
bool TakeKeyMessage(MSG& message);
