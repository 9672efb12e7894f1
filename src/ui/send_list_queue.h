// What the user puts on the SendList: the one rule that every dropped, pasted or chosen path
// goes through, and the readers of the shell's lists of files and of its open dialog.
#pragma once
#include <windows.h>
#include <shellapi.h>

// The longest entry the SendList takes, in bytes of UTF-8: the sender copies an entry whole
// into a field of 1,024 bytes.
constexpr int SendListPathLimit = 1023;

// Appends the path to the SendList, as the wide text it is, when it lies below a drive letter
// ("C:\..."); tells whether it did. A network path ("\\server\...") is left out silently. A
// path longer than SendListPathLimit is left out with a warning: cut, it would name some
// other file or folder.
bool QueueSendListPath(const wchar_t* path);
// Every path of a dropped or copied list of files, in its order. The handle stays the caller's.
void QueueFileList(HDROP files);
// The files copied to the clipboard (Explorer's Copy, for one); false when it holds no list of
// files, and then nothing is queued.
bool QueueClipboardFiles(HWND owner);
// The files (several may be chosen) or the one folder chosen in the shell's open dialog,
// owned by the owner window; nothing when it is cancelled or cannot be opened.
void QueueChosenFiles(HWND owner);
void QueueChosenFolder(HWND owner);
