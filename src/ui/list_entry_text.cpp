// Reading a list box entry whole, or not at all.
#include "ui/list_entry_text.h"
#include "ui/main_window.h"
#include "ui/send_list_box.h"
#include "ground/name_forms.h"

// Asks for the entry's length first and copies the wide text only when it fits the buffer with its
// NUL, then converts it to ANSI; requests for the SendList go through SendListMessageW instead of
// straight to the control.
static LRESULT ListMessageW(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  if (list == Main.SendListBox) return SendListMessageW(message, wParam, lParam);
  return SendMessageW(list, message, wParam, lParam);
}

bool ListEntryText(HWND list, int index, char* text, size_t size) {
  if (size == 0) return false;
  text[0] = '\0';
  static wchar_t wide[65536];
  LRESULT length = ListMessageW(list, LB_GETTEXTLEN, index, 0);
  if (length == LB_ERR || length < 0 || size_t(length) >= sizeof wide / sizeof wide[0]) return false;
  ListMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(wide));
  if (length == 0) return true;
  // The SendList's entries are paths, held as UTF-8 (see ground/name_forms.h).
  return Utf8FromWide(wide, int(length), text, size);
}
