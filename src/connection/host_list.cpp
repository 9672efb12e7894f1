// The HostList: the connect dialog's combo box entries, loaded from "VOK$HOST.TXT" at each
// opening and written back whole after each command connection this side makes.
#include <cstdio>
#include <cstring>
#include "ground/app_state.h"
#include "ground/text_scan.h"
#include "connection/connection.h"
#include "connection/host_list.h"

// The combo box's exact-match search, which ignores letter case.
static void AddIfNew(const char* entry) {
  if (entry[0] == 0) return;
  if (SendMessageA(ConnectControls.HostEntry, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                   reinterpret_cast<LPARAM>(entry)) != CB_ERR)
    return;
  SendMessageA(ConnectControls.HostEntry, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
}

void HostListLoad() {
  FILE* file = fopen(App.HostListPath, "rt");
  if (!file) return;
  char line[1024];
  for (;;) {
    memset(line, 0, sizeof line);
    if (!fgets(line, 1023, file)) break;
    char* end = strchr(line, '\n');
    if (end) *end = 0;
    end = strchr(line, '\r');
    if (end) *end = 0;
    TrimBlanks(line);
    AddIfNew(line);
  }
  fclose(file);
}

void HostListRemember() {
  char entry[1024] = {};
  GetWindowTextA(ConnectControls.HostEntry, entry, sizeof entry);
  TrimBlanks(entry);
  AddIfNew(entry);
}

void HostListSave() {
  FILE* file = fopen(App.HostListPath, "wt");
  if (!file) return;
  LRESULT count = SendMessageA(ConnectControls.HostEntry, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char entry[1024] = {};
    LRESULT length = SendMessageA(ConnectControls.HostEntry, CB_GETLBTEXTLEN, i, 0);
    if (length < 0 || length > 1023) continue;
    SendMessageA(ConnectControls.HostEntry, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry));
    fprintf(file, "%s\n", entry);
  }
  fclose(file);
}
