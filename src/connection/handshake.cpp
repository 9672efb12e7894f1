// The handshake: the three lines this side introduces itself with, and the acceptance of
// the peer's HELLO, which starts the connection.
#include <cstdio>
#include <cstring>
#include "ground/app_state.h"
#include "ground/log.h"
#include "ground/text_scan.h"
#include "connection/command_queue.h"
#include "connection/handshake.h"
#include "net/socket_endpoint.h"
#include "ground/name_rules.h"
#include "ui/main_window.h"
#include "ground/free_space.h"
#include "ui/display_batch.h"
#include "crypto/crypto_start.h"

// The extensions this side takes. VOK_FEATURES, when set, names the ones to announce, for
// measuring VOK against a peer without them: naming none (NONE, say) leaves the FEATURES
// line out, the wire of a peer that knows no extension. Words that are no extension of this
// side are left out.
static const char* const KnownFeatures[] = {"PIPELINE", "TOTALS", "OVERLAP", "CANCEL", "CONFIRM", "SECURE", "UTF8"};
// The trusted link needs the crypto library: without it the word is left out.
static bool Available(const char* word) { return strcmp(word, "SECURE") != 0 || CryptoReady(); }

static const char* AnnouncedFeatures() {
  static char announced[64];
  char chosen[256];
  DWORD length = GetEnvironmentVariableA("VOK_FEATURES", chosen, sizeof chosen);
  const bool all = length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND;
  if (length >= sizeof chosen) chosen[0] = '\0';
  announced[0] = '\0';
  for (const char* word : KnownFeatures) {
    if (!all && !HasWord(chosen, word)) continue;
    if (!Available(word)) continue;
    if (announced[0] != '\0') std::strncat(announced, " ", sizeof announced - std::strlen(announced) - 1);
    std::strncat(announced, word, sizeof announced - std::strlen(announced) - 1);
  }
  return announced;
}

bool FeatureAnnounced(const char* word) { return HasWord(AnnouncedFeatures(), word); }

void QueueHandshake() {
  // libgcrypt starts with the first connection, the first time the trusted link may be offered.
  CryptoStart();
  strncpy(App.LocalName, CommandChannel.localHostName, 255);
  App.LocalName[255] = 0;
  if (App.LocalName[0] == 0) {
    strncpy(App.LocalName, LocalAddressText(), 255);
    App.LocalName[255] = 0;
  }
  CommandQueueAppend("LARGEFILE");
  CommandQueueAppend(FormatText("BASETIME %08X %08X", static_cast<unsigned>(App.BaseTime.dwLowDateTime),
                                static_cast<unsigned>(App.BaseTime.dwHighDateTime)));
  // The extensions this side takes; a peer that knows none ignores the line.
  const char* features = AnnouncedFeatures();
  if (features[0] != '\0') CommandQueueAppend(FormatText("FEATURES %s", features));
  CommandQueueAppend(FormatText("HELLO %s", App.LocalName));
}

// The address text as a folder name: an IPv6 address's colons (stream syntax on Windows)
// become '-' and its zone mark '%' becomes '_', so "fe80::1%4" is filed under "fe80--1_4".
static void CopyFolderSafeAddress(char* destination, const char* address) {
  strncpy(destination, address, 255);
  destination[255] = 0;
  for (char* p = destination; *p; ++p) {
    if (*p == ':') *p = '-';
    if (*p == '%') *p = '_';
  }
}

void AcceptHello(const char* text) {
  if (!App.BaseTimeReceived) {
    AppendLog(Text("The program version which the remote host is using is too old.",
                   "接続先のホストが使用しているプログラムのバージョンが古すぎます。"));
    App.IdleRequested = 1;
    return;
  }
  App.HelloReceived = 1;
  char name[8192];
  strncpy(name, text, sizeof name - 1);
  name[sizeof name - 1] = 0;
  TrimBlanks(name);
  char address[64];
  strncpy(address, RemoteAddressText(CommandChannel), 63);
  address[63] = 0;
  // PeerName names the per-peer folder, so a name that cannot keep this peer's files apart
  // (empty, blank, only dots, too long, or no folder name) gives way to the address; the
  // status line and the log show that address as it is.
  const bool nameUsable = IsUsablePeerName(name);
  if (nameUsable) {
    strncpy(App.PeerName, name, 255);
    App.PeerName[255] = 0;
  } else {
    CopyFolderSafeAddress(App.PeerName, address);
  }
  const char* shown = nameUsable ? App.PeerName : address;
  bool differs = strcmp(shown, address) != 0;
  SetStatusLine(FormatText("%s %s%c[%s]", Text("Connected with", "接続中"), shown,
                           differs ? ' ' : '\0', address));
  if (differs)
    AppendLog(FormatText(Text("Connected with %s [%s]", "%s [%s] に接続しました。"), shown, address));
  else
    AppendLog(FormatText(Text("Connected with %s", "%s に接続しました。"), shown));
  PlaySoundFile("Connect.wav");
  if (!App.PeerLargeFiles)
    AppendLog(Text("Since the remote host is using earlier version, files larger than 4GB cannot be handled.",
                   "接続先のホストが古いバージョンを使用しているため、４ＧＢ以上のファイルは扱えません。"));
  ShowSaveToPane(FormatText("%s\\", App.PeerName));
  UpdateFreeSpace();
}
