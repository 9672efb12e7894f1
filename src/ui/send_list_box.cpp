// The list box procedure behind the tooltip's subclass of the SendList.
#include "ui/send_list_box.h"
#include "ui/main_window.h"

static HWND KnownList;
static WNDPROC ListProcA, ListProcW;

// The class procedure of the list box, looked up once per list box; none (and the message
// sent the usual way) where it cannot be had.
static bool KnowListProcedures() {
  if (Main.SendListBox == nullptr) return false;
  if (KnownList != Main.SendListBox) {
    ListProcA = reinterpret_cast<WNDPROC>(GetClassLongPtrA(Main.SendListBox, GCLP_WNDPROC));
    ListProcW = reinterpret_cast<WNDPROC>(GetClassLongPtrW(Main.SendListBox, GCLP_WNDPROC));
    KnownList = Main.SendListBox;
  }
  return ListProcA != nullptr && ListProcW != nullptr;
}

LRESULT SendListMessageA(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!KnowListProcedures()) return SendMessageA(Main.SendListBox, message, wParam, lParam);
  return CallWindowProcA(ListProcA, Main.SendListBox, message, wParam, lParam);
}

LRESULT SendListMessageW(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!KnowListProcedures()) return SendMessageW(Main.SendListBox, message, wParam, lParam);
  return CallWindowProcW(ListProcW, Main.SendListBox, message, wParam, lParam);
}
