// The free-space line of the main window and of the save-to dialog, and FreeSpace, which
// the receiving side compares incoming file sizes against.
#include "ui/free_space.h"
#include "ground/log.h"
#include "ground/app_state.h"
#include "ui/display_batch.h"
#include "ui/main_window.h"
#include "ui/save_to_dialog.h"

const char* FreeSpaceText(bool known, uint64_t freeBytes) {
  if (!known) return Text("Free Space: Unknown", "空き領域： 不明");
  return FormatText("%s  %llu Byte (%llu MB)", Text("Free Space:", "空き領域："),
                    static_cast<unsigned long long>(freeBytes),
                    static_cast<unsigned long long>(freeBytes >> 20));
}

// GetDiskFreeSpaceExA costs about 0.1 ms under Wine, which a folder of small files paid for
// every file on top of the reading its CREATE takes.
static bool FreeSpaceDue;

void UpdateFreeSpaceLater() { FreeSpaceDue = true; }

void FreeSpaceCatchUp() {
  if (FreeSpaceDue) UpdateFreeSpace();
}

bool UpdateFreeSpace() {
  FreeSpaceDue = false;
  ULARGE_INTEGER available, total, totalFree;
  bool known = GetDiskFreeSpaceExA(App.SaveToFolder, &available, &total, &totalFree) != 0;
  App.FreeSpace = known ? available.QuadPart : 0;
  const char* text = FreeSpaceText(known, App.FreeSpace);
  // Every file received refreshes it; the panes follow at the next catch-up.
  if (Main.FreeSpacePane != nullptr && !App.FreeSpaceDialogOnly) PaneTextLater(Main.FreeSpacePane, text);
  if (SaveTo.DialogFreeSpacePane != nullptr) PaneTextLater(SaveTo.DialogFreeSpacePane, text);
  return known;
}
