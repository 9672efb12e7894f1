// Messages to the SendList's list box from the program's own thread, handed to the list box's
// own procedure: the tooltip of the list has subclassed it to watch the mouse, and its chain
// is looked up in a window property at every message, a wineserver request each time under
// Wine, for each of the several list messages of every file sent.
#pragma once
#include <windows.h>

LRESULT SendListMessageA(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendListMessageW(UINT message, WPARAM wParam, LPARAM lParam);
