// The trusted link's lines on the command channel: SECURE1 COMMIT, SHARE, OPEN and PROOF,
// then the pairing's KNOWN or NEW and TRUST or DISTRUST, each taken only at its step, its fields exactly so many hexadecimal digits; any other line
// after HELLO while the exchange runs ends the connection.
#include <cstdlib>
#include <cstring>
#include "connection/command_queue.h"
#include "connection/secure_link.h"
#include "connection/secure_link_state.h"
#include "ground/app_state.h"
#include "ground/log.h"

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `count` bytes as 2 * count hexadecimal digits, then a blank (or the end when last).
static bool HexField(const char*& text, uint8_t* out, size_t count, bool last) {
  for (size_t i = 0; i < count; ++i) {
    int high = HexDigit(text[2 * i]);
    int low = high < 0 ? -1 : HexDigit(text[2 * i + 1]);
    if (low < 0) return false;
    out[i] = uint8_t(high << 4 | low);
  }
  text += 2 * count;
  if (last) return *text == '\0';
  return *text++ == ' ';
}

static bool ThreeValues(const char* text, uint8_t share[32], uint8_t identity[32], uint8_t nonce[32]) {
  return HexField(text, share, 32, false) && HexField(text, identity, 32, false) && HexField(text, nonce, 32, true);
}

static void Malformed() {
  SecureLinkEndWith("Error: The encrypted link's handshake was broken by the peer (a line out of order or malformed).",
                    "エラー：接続先が暗号化接続のハンドシェイクを乱しました（順序違いまたは不正な行）。");
}

static void OnCommit(const char* text) {
  if (Link.step != LinkAwaitCommit || !HexField(text, Link.peerCommitment, 32, true)) return Malformed();
  CommandQueueAppend(FormatText("SECURE1 SHARE %s %s %s", HexText(Link.ephemeral.publicKey, 32),
                                HexText(Link.identity.publicKey, 32), HexText(Link.nonce, 32)));
  CommandQueueHandOver();
  Link.step = LinkAwaitOpen;
}

static void OnShare(const char* text) {
  if (Link.step != LinkAwaitShare || !ThreeValues(text, Link.peerShare, Link.peerIdentity, Link.peerNonce))
    return Malformed();
  CommandQueueAppend(FormatText("SECURE1 OPEN %s %s %s", HexText(Link.ephemeral.publicKey, 32),
                                HexText(Link.identity.publicKey, 32), HexText(Link.nonce, 32)));
  CommandQueueHandOver();
  Link.step = LinkAwaitProof;
  if (SecureLinkDerive()) SecureLinkSendProof();
}

static void OnOpen(const char* text) {
  if (Link.step != LinkAwaitOpen || !ThreeValues(text, Link.peerShare, Link.peerIdentity, Link.peerNonce))
    return Malformed();
  uint8_t opened[Sha256Bytes];
  SecureCommitment(Link.peerShare, Link.peerIdentity, Link.peerNonce, opened);
  if (memcmp(opened, Link.peerCommitment, sizeof opened) != 0)
    return SecureLinkEndWith("Error: The peer's key share does not match its commitment.",
                             "エラー：接続先の鍵共有がコミットメントと一致しません。");
  Link.step = LinkAwaitProof;
  if (SecureLinkDerive()) SecureLinkSendProof();
}

static void OnProof(const char* text) {
  if (Link.step != LinkAwaitProof) return Malformed();
  SecureLinkTakeProof(text);
}

static void OnKnown(const char*) {
  if (Link.step != LinkAwaitKnown) return Malformed();
  SecureLinkTakeKnown(true);
}

static void OnNew(const char*) {
  if (Link.step != LinkAwaitKnown) return Malformed();
  SecureLinkTakeKnown(false);
}

static void OnTrust(const char*) {
  if (Link.step != LinkAwaitAnswers || Link.peerTrusts) return Malformed();
  SecureLinkTakeAnswer(true);
}

// A refusal may come as soon as the peer checked this side's proof.
static void OnDistrust(const char*) {
  if (Link.step != LinkAwaitKnown && Link.step != LinkAwaitAnswers) return Malformed();
  SecureLinkTakeAnswer(false);
}

struct SecureLineRow {
  const char* word;   // a word ending in a blank takes fields; any other is the whole line
  void (*handler)(const char* text);
};

static const SecureLineRow SecureLines[] = {
    {"SECURE1 COMMIT ", OnCommit}, {"SECURE1 SHARE ", OnShare}, {"SECURE1 OPEN ", OnOpen},
    {"SECURE1 PROOF ", OnProof},   {"SECURE1 KNOWN", OnKnown},  {"SECURE1 NEW", OnNew},
    {"SECURE1 TRUST", OnTrust},    {"SECURE1 DISTRUST", OnDistrust},
};

static bool RowMatches(const SecureLineRow& row, const char* line) {
  size_t length = strlen(row.word);
  if (row.word[length - 1] == ' ') return strncmp(line, row.word, length) == 0;
  return strcmp(line, row.word) == 0;
}

SecureLineOutcome SecureLinkTakeLine(const char* line, uint32_t length) {
  if (Link.recording && !Link.peerSealed) {
    bool kept = Link.peer.length + length + 1 <= TranscriptMost;
    if (kept && !Link.peer.bytes) Link.peer.bytes = static_cast<char*>(malloc(TranscriptMost));
    kept = kept && Link.peer.bytes;
    if (!kept) {
      SecureLinkEndWith("Error: The handshake of the encrypted link is too long.",
                        "エラー：暗号化接続のハンドシェイクが長すぎます。");
      return SecureLineRefused;
    }
    memcpy(Link.peer.bytes + Link.peer.length, line, length);
    Link.peer.bytes[Link.peer.length + length] = '\0';
    Link.peer.length += length + 1;
  }
  if (!Link.agreed || Link.step == LinkOff) return SecureLineDispatch;
  if (Link.step == LinkFailed) return SecureLineRefused;
  if (Link.step == LinkTrusted) {
    // The exchange's lines are over: one more is out of order.
    if (strncmp(line, "SECURE1 ", 8) != 0) return SecureLineDispatch;
    Malformed();
    return SecureLineRefused;
  }
  for (const SecureLineRow& row : SecureLines) {
    if (!RowMatches(row, line)) continue;
    row.handler(line + strlen(row.word));
    return Link.step == LinkFailed ? SecureLineRefused : SecureLineTaken;
  }
  // The line's first word, of capitals and digits only, tells which line came too early
  // without putting the peer's text in the log.
  char word[13] = {};
  for (size_t i = 0; i < sizeof word - 1 && ((line[i] >= 'A' && line[i] <= 'Z') || (line[i] >= '0' && line[i] <= '9')); ++i)
    word[i] = line[i];
  const char* text = FormatText(Text("Error: The peer sent a line (%s) before the encrypted link was complete.",
                                     "エラー：暗号化接続が完了する前に接続先が行 (%s) を送りました。"),
                                word[0] ? word : "?");
  SecureLinkEndWith(text, text);   // already in the current language
  return SecureLineRefused;
}
