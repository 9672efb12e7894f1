// The File menu's "Add files..." and "Add folder...": the shell's open dialog over the main
// window, whose chosen paths go through the SendList's rule in the order the dialog reports.
#include "ui/send_list_queue.h"
#include "ui/display_batch.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include <shobjidl.h>

static const wchar_t* WideText(const wchar_t* english, const wchar_t* japanese) {
  return App.Language == LanguageJapanese ? japanese : english;
}

static void QueueResults(IFileOpenDialog* dialog) {
  IShellItemArray* items = nullptr;
  if (FAILED(dialog->GetResults(&items))) return;
  DWORD count = 0;
  items->GetCount(&count);
  for (DWORD index = 0; index < count; index++) {
    IShellItem* item = nullptr;
    if (FAILED(items->GetItemAt(index, &item))) continue;
    wchar_t* path = nullptr;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
      QueueSendListPath(path);
      CoTaskMemFree(path);
    }
    item->Release();
  }
  items->Release();
}

// The dialog's own library is loaded by COM; comdlg32 is not linked.
static void ChooseAndQueue(HWND owner, FILEOPENDIALOGOPTIONS choice, const wchar_t* title) {
  // The user reads the main window while the dialog waits for an answer.
  DisplayCatchUp();
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IFileOpenDialog* dialog = nullptr;
  if (SUCCEEDED(CoCreateInstance(__uuidof(FileOpenDialog), nullptr, CLSCTX_INPROC_SERVER,
                                 IID_PPV_ARGS(&dialog)))) {
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | choice | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);
    dialog->SetTitle(title);
    // Cancelled: nothing is queued.
    if (SUCCEEDED(dialog->Show(owner))) QueueResults(dialog);
    dialog->Release();
  } else {
    AppendLog(Text("The file dialog could not be opened.", "ファイルを選ぶダイアログを開けませんでした。"));
  }
  if (SUCCEEDED(com)) CoUninitialize();
}

void QueueChosenFiles(HWND owner) {
  ChooseAndQueue(owner, FOS_ALLOWMULTISELECT, WideText(L"Add files to the SendList", L"送信リストにファイルを追加"));
}

void QueueChosenFolder(HWND owner) {
  ChooseAndQueue(owner, FOS_PICKFOLDERS, WideText(L"Add a folder to the SendList", L"送信リストにフォルダを追加"));
}
