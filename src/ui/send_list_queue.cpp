// The SendList's one rule for a path the user queues, and the lists of files that the shell
// hands over by a drop or through the clipboard.
#include "ui/send_list_queue.h"
#include "ui/controls.h"
#include "ui/counters.h"
#include "ui/display_batch.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ground/name_forms.h"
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

bool QueueSendListPath(const wchar_t* path) {
  // Only paths below a drive letter; a network path is left out.
  if (path[0] == 0 || path[1] != L':' || path[2] != L'\\') return false;
  // The entry is held as the wide text it is; its bytes are counted in UTF-8, the form the
  // sender holds it in. Whether a peer can be told its name is asked when it is sent.
  char entry[SendListPathLimit + 1] = {};
  if (!Utf8FromWide(path, -1, entry, sizeof entry)) {
    WarnTooLong(path);
    return false;
  }
  SendListChangesBegin();
  SendListMessageW(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path));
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
