// The trusted link's exchange: the transcript of every clear byte, the commitment of the side
// that connected, the shares of both, the keys of both channels from the transcript, and the
// switch to records right behind each side's last clear line.
#include <cstdlib>
#include <cstring>
#include "connection/command_queue.h"
#include "connection/secure_link.h"
#include "connection/secure_link_state.h"
#include "crypto/random_bytes.h"
#include "crypto/wipe.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "net/endpoint_records.h"
#include "protocol/command_lines.h"
#include "ui/counters.h"

static const char TranscriptLabel[] = "VOK SECURE 1 transcript";

static void Forget() {
  free(Link.own.bytes);
  free(Link.peer.bytes);
  Wipe(&Link, sizeof Link);
}

void SecureLinkBegin(bool connecting) {
  // up: the command queue hands the clear bytes to the transcript, and holds while told to.
  CommandQueueWatchClear({SecureLinkNoteSent, SecureLinkHoldsOutput});
  Forget();
  Link.connecting = connecting;
  Link.recording = true;
}

void SecureLinkEnd() {
  Forget();
  PairingWindowHide();
  SecureLinkShowState();
}

void SecureLinkAgreed() { Link.agreed = true; }

// A side's clear bytes, at most TranscriptMost: more ends the connection.
static bool Keep(LinkTranscript& part, const char* bytes, uint32_t length) {
  if (part.length + length > TranscriptMost) return false;
  if (!part.bytes) part.bytes = static_cast<char*>(malloc(TranscriptMost));
  if (!part.bytes) return false;
  memcpy(part.bytes + part.length, bytes, length);
  part.length += length;
  return true;
}

void SecureLinkNoteSent(const char* bytes, uint32_t length) {
  if (!Link.recording || Link.ownSealed) return;
  if (!Keep(Link.own, bytes, length))
    SecureLinkEndWith("Error: The handshake of the encrypted link is too long.",
                      "エラー：暗号化接続のハンドシェイクが長すぎます。");
}

void SecureLinkPeerHello() {
  if (!Link.agreed) {
    Link.recording = false;
    SecureLinkPlainPeer();
    return;
  }
  SecureLinkShowState();
  Link.step = Link.connecting ? LinkAwaitShare : LinkAwaitCommit;
  SecureLinkExchangeStarted();
  if (!X25519KeyPairMake(&Link.ephemeral)) {
    SecureLinkEndWith("Error: The encrypted link could not make its keys.", "エラー：暗号化接続の鍵を作れません。");
    return;
  }
  RandomBytes(Link.nonce, sizeof Link.nonce);
  if (!SecureLinkIdentity(&Link.identity)) return;
  if (!Link.connecting) return;
  uint8_t commitment[Sha256Bytes];
  SecureCommitment(Link.ephemeral.publicKey, Link.identity.publicKey, Link.nonce, commitment);
  CommandQueueAppend(FormatText("SECURE1 COMMIT %s", HexText(commitment, sizeof commitment)));
}

static void LengthBigEndian(uint64_t length, uint8_t out[8]) {
  for (int i = 7; i >= 0; --i, length >>= 8) out[i] = uint8_t(length);
}

// T, the keys and the code, from both sides' clear bytes and the shared secret; then both
// channels switch: this side seals from now on, and opens from the peer's switch on.
bool SecureLinkDerive() {
  const LinkTranscript& c = Link.connecting ? Link.own : Link.peer;
  const LinkTranscript& w = Link.connecting ? Link.peer : Link.own;
  uint8_t cLength[8], wLength[8];
  LengthBigEndian(c.length, cLength);
  LengthBigEndian(w.length, wLength);
  const Sha256Part parts[] = {{TranscriptLabel, sizeof TranscriptLabel - 1}, {cLength, 8}, {c.bytes, c.length},
                              {wLength, 8}, {w.bytes, w.length}};
  Sha256OfParts(parts, 5, Link.transcript);
  uint8_t shared[X25519Bytes];
  if (!X25519SharedSecret(Link.ephemeral, Link.peerShare, shared)) {
    SecureLinkEndWith("Error: The peer's key share is not usable (a small-order key).",
                      "エラー：接続先の鍵共有が使用できません（小さい位数の鍵）。");
    return false;
  }
  bool derived = LinkKeysDerive(shared, Link.transcript, &Link.keys);
  Wipe(shared, sizeof shared);
  X25519KeyPairWipe(&Link.ephemeral);
  LinkPairingCode(Link.transcript, Link.code);
  const uint8_t* commandOut = Link.connecting ? Link.keys.commandFromConnecting : Link.keys.commandFromWaiting;
  const uint8_t* commandIn = Link.connecting ? Link.keys.commandFromWaiting : Link.keys.commandFromConnecting;
  if (!derived || !EndpointSealFromNow(CommandChannel, commandOut) ||
      !EndpointOpenFromNow(CommandChannel, commandIn)) {
    SecureLinkEndWith("Error: The encrypted link could not make its keys.", "エラー：暗号化接続の鍵を作れません。");
    return false;
  }
  Link.ownSealed = true;
  Link.peerSealed = true;
  Link.recording = false;
  Link.keysReady = true;
  SecureLinkDataChannelUp();
  // What the peer sent behind its last clear line is records.
  uint32_t restLength = 0;
  const char* rest = CommandLinesTakeRest(restLength);
  if (uint32_t failed = EndpointOpenAhead(CommandChannel, reinterpret_cast<const uint8_t*>(rest), restLength)) {
    EndpointFail(CommandChannel, failed);
    Link.step = LinkFailed;
    return false;
  }
  return true;
}

void SecureLinkDataChannelUp() {
  if (!Link.keysReady || Link.dataSwitched || DataChannel.state != Connected) return;
  const uint8_t* dataOut = Link.connecting ? Link.keys.dataFromConnecting : Link.keys.dataFromWaiting;
  const uint8_t* dataIn = Link.connecting ? Link.keys.dataFromWaiting : Link.keys.dataFromConnecting;
  // Bytes that came in clear on a channel whose every byte is a record are a peer's fault.
  if (DataChannel.receiveLength != 0 || !EndpointSealFromNow(DataChannel, dataOut) ||
      !EndpointOpenFromNow(DataChannel, dataIn)) {
    SecureLinkEndWith("Error: The data connection did not start as an encrypted link.",
                      "エラー：データ接続が暗号化接続として始まりませんでした。");
    return;
  }
  Link.dataSwitched = true;
}

bool SecureLinkHoldsOutput() { return Link.agreed && Link.step == LinkAwaitOpen; }

bool SecureLinkReady() { return !Link.agreed || (Link.step == LinkTrusted && Link.dataSwitched); }
