// The link line of the main window: whether the connection is encrypted, and whether the peer
// is a trusted PC, in the words of the connection's present state.
#include "connection/handshake.h"
#include "connection/secure_link_state.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ui/main_window.h"

static const char* LinkLineText() {
  if (!App.HelloReceived || Link.step == LinkFailed) return "";
  if (!Link.agreed) {
    if (!FeatureAnnounced("SECURE"))
      return Text("Not encrypted: this PC does not offer it", "暗号化なし：このPCが暗号化接続を提供していません");
    return Text("Not encrypted: the peer does not offer it", "暗号化なし：接続先が暗号化接続に対応していません");
  }
  if (Link.step == LinkTrusted) return FormatText(Text("Encrypted, trusted: %s", "暗号化、信頼済み：%s"), App.PeerName);
  return FormatText(Text("Encrypted, not trusted yet: %s", "暗号化、まだ信頼されていない：%s"), App.PeerName);
}

void SecureLinkShowState() { SetLinkLine(LinkLineText()); }
