// The SendList's one rule for a path the user queues, and the lists of files that the shell
// hands over by a drop or through the clipboard.
#include "ui/send_list_queue.h"
#include "ui/controls.h"
#include "ui/counters.h"
#include "ui/display_batch.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include <cwchar>
#include "ui/send_list_box.h"

// The beginning of a path too long to queue that its warning shows, in characters.
constexpr int ShownBeginning = 80;

static void WarnTooLong(const wchar_t* path) {
  char shown[4 * ShownBeginning + 1] = {};
  int length = static_cast<int>(wcsnlen(path, ShownBeginning));
  WideCharToMultiByte(CP_ACP, 0, path, length, shown, sizeof shown - 1, nullptr, nullptr);
  AppendLog(FormatText(Text("Warning: A path of more than 1,023 bytes is not added to the SendList: %s...",
                            "警告： 1,023バイトを超えるパスは送信リストに追加しません： %s..."),
                       shown));
  CountWarning();
}

static void WarnUnwritable(const char* written) {
  AppendLog(FormatText(Text("Warning: %s has characters this system's code page cannot write; "
                            "it is not added to the SendList.",
                            "警告： %s にはこのシステムの文字コードで表せない文字があるため、"
                            "送信リストに追加しません。"),
                       written));
  CountWarning();
}

bool QueueSendListPath(const wchar_t* path) {
  // Only paths below a drive letter; a network path is left out.
  if (path[0] == 0 || path[1] != L':' || path[2] != L'\\') return false;
  char entry[SendListPathLimit + 1] = {};
  BOOL usedStandIn = FALSE;
  // No best fit: a character the code page lacks must not become a look-alike that names
  // another file. UTF-8 writes every character and takes neither the flag nor the question.
  const bool utf8 = GetACP() == CP_UTF8;
  if (WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, path, -1, entry, sizeof entry,
                          nullptr, utf8 ? nullptr : &usedStandIn) == 0) {
    WarnTooLong(path);
    return false;
  }
  if (usedStandIn) {
    WarnUnwritable(entry);
    return false;
  }
  SendListChangesBegin();
  SendListMessageA(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
  return true;
}

void QueueFileList(HDROP files) {
  // Read wide, whatever the list holds, so that the rule sees the names as they are.
  static wchar_t path[32768];
  UINT count = DragQueryFileW(files, 0xFFFFFFFF, nullptr, 0);
  for (UINT index = 0; index < count; index++) {
    path[0] = 0;
    DragQueryFileW(files, index, path, sizeof path / sizeof path[0]);
    QueueSendListPath(path);
  }
}

bool QueueClipboardFiles(HWND owner) {
  if (!IsClipboardFormatAvailable(CF_HDROP) || !OpenClipboard(owner)) return false;
  // The clipboard keeps its list: no DragFinish.
  HANDLE files = GetClipboardData(CF_HDROP);
  if (files != nullptr) QueueFileList(static_cast<HDROP>(files));
  CloseClipboard();
  return files != nullptr;
}
