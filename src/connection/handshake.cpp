// The handshake: the three lines this side introduces itself with, and the acceptance of
// the peer's HELLO, which starts the connection.
#include <cstring>
#include "app/app_state.h"
#include "app/log.h"
#include "app/text_scan.h"
#include "connection/command_queue.h"
#include "connection/handshake.h"
#include "net/socket_endpoint.h"
#include "receive/receive_path.h"
#include "ui/main_window.h"

void QueueHandshake() {
  strncpy(App.LocalName, CommandChannel.localHostName, 255);
  App.LocalName[255] = 0;
  if (App.LocalName[0] == 0) {
    strncpy(App.LocalName, LocalAddressText(), 255);
    App.LocalName[255] = 0;
  }
  CommandQueueAppend("LARGEFILE");
  CommandQueueAppend(FormatText("BASETIME %08X %08X", static_cast<unsigned>(App.BaseTime.dwLowDateTime),
                                static_cast<unsigned>(App.BaseTime.dwHighDateTime)));
  CommandQueueAppend(FormatText("HELLO %s", App.LocalName));
}

// Windows trims trailing dots and blanks, so ". ." would name the folder "." itself.
static bool IsDotsWithBlank(const char* name) {
  return name[0] != 0 && strspn(name, ". ") == strlen(name) && strchr(name, ' ') != nullptr;
}

bool IsUnusableName(const char* name) {
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || IsDotsWithBlank(name)) return true;
  if (IsReservedDeviceName(name, static_cast<unsigned>(strlen(name)))) return true;
  // Only lead bytes are compared: a second byte equal to a backslash is part of its character.
  for (const char* p = name; *p; p = CharNextExA(0, p, 0)) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || strchr("\\/:,;*?\"<>|", c)) return true;
  }
  return false;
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
  const char* chosen = strlen(name) < 256 ? name : address;
  // An empty name stays empty; any name that cannot serve as a folder name gives the address.
  if (chosen[0] != 0 && IsUnusableName(chosen)) chosen = address;
  strncpy(App.PeerName, chosen, 255);
  App.PeerName[255] = 0;
  bool differs = strcmp(App.PeerName, address) != 0;
  SetStatusLine(FormatText("%s %s%c[%s]", Text("Connected with", "接続中"), App.PeerName,
                           differs ? ' ' : '\0', address));
  if (differs)
    AppendLog(FormatText(Text("Connected with %s [%s]", "%s [%s] に接続しました。"), App.PeerName, address));
  else
    AppendLog(FormatText(Text("Connected with %s", "%s に接続しました。"), App.PeerName));
  PlaySoundFile("Connect.wav");
  if (!App.PeerLargeFiles)
    AppendLog(Text("Since the remote host is using earlier version, files larger than 4GB cannot be handled.",
                   "接続先のホストが古いバージョンを使用しているため、４ＧＢ以上のファイルは扱えません。"));
  ShowSaveToPane(FormatText("%s\\", App.PeerName));
  UpdateFreeSpace();
}
