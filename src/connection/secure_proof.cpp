// The trusted link's proofs: each side signs the transcript with its identity key; the
// peer's signature is checked against the key it presented before the trust decision
// (secure_trust.cpp) looks that key up.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "connection/command_queue.h"
#include "connection/secure_link.h"
#include "connection/secure_link_state.h"
#include "crypto/identity_key.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "net/socket_endpoint.h"

static const char ProofFromConnecting[] = "VOK SECURE 1 proof from connecting";
static const char ProofFromWaiting[] = "VOK SECURE 1 proof from waiting";

// The signed text: the side's label, then T.
static size_t ProofText(bool fromConnecting, uint8_t* text) {
  const char* label = fromConnecting ? ProofFromConnecting : ProofFromWaiting;
  size_t length = strlen(label);
  memcpy(text, label, length);
  memcpy(text + length, Link.transcript, Sha256Bytes);
  return length + Sha256Bytes;
}

void SecureLinkSendProof() {
  uint8_t text[64 + Sha256Bytes];
  uint8_t signature[Ed25519SignatureBytes];
  size_t length = ProofText(Link.connecting, text);
  if (!Ed25519Sign(Link.identity, text, length, signature))
    return SecureLinkEndWith("Error: The encrypted link could not make its keys.", "エラー：暗号化接続の鍵を作れません。");
  CommandQueueAppend(FormatText("SECURE1 PROOF %s", HexText(signature, sizeof signature)));
  CommandQueueHandOver();
}

static bool ProofField(const char* text, uint8_t signature[Ed25519SignatureBytes]) {
  if (strlen(text) != 2 * Ed25519SignatureBytes) return false;
  for (size_t i = 0; i < Ed25519SignatureBytes; ++i) {
    char pair[3] = {text[2 * i], text[2 * i + 1], 0};
    if (!isxdigit(static_cast<unsigned char>(pair[0])) || !isxdigit(static_cast<unsigned char>(pair[1]))) return false;
    signature[i] = uint8_t(strtoul(pair, nullptr, 16));
  }
  return true;
}

// The first eight bytes of the key's SHA-256, in four groups: enough for a user to tell two
// keys apart in the log.
static const char* Fingerprint(const uint8_t key[Ed25519PublicBytes]) {
  uint8_t digest[Sha256Bytes];
  Sha256(key, Ed25519PublicBytes, digest);
  static char text[20];
  const char* hex = HexText(digest, 8);
  snprintf(text, sizeof text, "%.4s-%.4s-%.4s-%.4s", hex, hex + 4, hex + 8, hex + 12);
  return text;
}

void SecureLinkTakeProof(const char* field) {
  uint8_t signature[Ed25519SignatureBytes];
  uint8_t text[64 + Sha256Bytes];
  size_t length = ProofText(!Link.connecting, text);
  if (!ProofField(field, signature))
    return SecureLinkEndWith("Error: The encrypted link's handshake was broken by the peer (a line out of order or malformed).",
                             "エラー：接続先が暗号化接続のハンドシェイクを乱しました（順序違いまたは不正な行）。");
  if (!Ed25519Verify(Link.peerIdentity, text, length, signature))
    return SecureLinkEndWith("Error: The peer's proof of its key does not verify.",
                             "エラー：接続先の鍵の証明を検証できません。");
  AppendLog(FormatText(Text("Encrypted link with %s, code %s, key %s.", "%s との暗号化接続、コード %s、鍵 %s。"),
                       App.PeerName, Link.code, Fingerprint(Link.peerIdentity)));
  SecureLinkDecideTrust();
}
