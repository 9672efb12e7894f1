// This PC's own names and addresses, listed once at start-up in the log and the title;
// link-local addresses come after all others, IPv4 before IPv6.
#include <cstring>
#include "ground/app_state.h"
#include "ground/log.h"
#include "connection/connection.h"

// Resolves this PC's own host name and builds one line of its addresses for the log and the title.
// ShowLocalIdentity walks the resolved list once per pass, so the order of the passes, not the
// resolver's, decides the order of the addresses. If a lookup fails or no address converts to
// text, log and title stay as they were.
static bool IsLinkLocal(const addrinfo* entry) {
  if (entry->ai_family == AF_INET) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
    return bytes[0] == 169 && bytes[1] == 254;
  }
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr);
  // The mask keeps the top two bits of the second byte, so FE80 to FEBF match: 9A gives 80, while
  // C0 stays C0.
  return bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
}

static void AppendBounded(char* line, const char* text) {
  size_t length = strlen(line);
  if (length < 4095) strncat(line, text, 4095 - length);
}

void ShowLocalIdentity() {
  char hostName[256] = {};
  if (gethostname(hostName, 255) != 0) return;
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  if (getaddrinfo(hostName, nullptr, &hints, &list) != 0) return;
  static char line[4096];
  line[0] = 0;
  struct Pass { int family; bool linkLocal; };
  static const Pass passes[4] = {{AF_INET, false}, {AF_INET6, false}, {AF_INET, true}, {AF_INET6, true}};
  for (const Pass& pass : passes) {
    for (addrinfo* entry = list; entry; entry = entry->ai_next) {
      if (entry->ai_family != pass.family || IsLinkLocal(entry) != pass.linkLocal) continue;
      char text[64] = {};
      DWORD length = sizeof text;
      if (WSAAddressToStringA(entry->ai_addr, static_cast<DWORD>(entry->ai_addrlen), nullptr, text, &length) != 0)
        continue;
      // The host name goes in with the first converted address, so an empty line afterwards means
      // there was none.
      if (line[0] == 0) AppendBounded(line, FormatText("%s =", hostName));
      AppendBounded(line, FormatText(" %s", text));
    }
  }
  freeaddrinfo(list);
  if (line[0] == 0) return;
  AppendLog(line);
  SetWindowTextA(App.MainWindow, FormatText("VOK  %s", line));
}
