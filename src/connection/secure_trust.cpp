// The trust decision once the peer proved its key, and the pairing of two VOKs that do not
// know each other yet: each side says whether it knows the other (SECURE1 KNOWN or NEW);
// unless both do, both users are asked "Trust this PC?" and each side sends its user's answer
// (SECURE1 TRUST or DISTRUST). A side remembers the peer only with its own user's yes and the
// peer's TRUST; a no on either side, or no answers in time, ends the connection.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "connection/command_queue.h"
#include "connection/secure_link.h"
#include "connection/secure_link_state.h"
#include "crypto/trust_file.h"
#include "ground/app_state.h"
#include "ground/display_clock.h"
#include "ground/log.h"
#include "ground/text_copy.h"
#include "net/socket_endpoint.h"
#include "ui/counters.h"
#include "ui/main_window.h"

constexpr uint64_t AnswerMillisecondsDefault = 120000;

static TrustList Trusted;
static bool OnlyTrusted = false;

bool SecureLinkOnlyTrusted() { return OnlyTrusted; }
void SecureLinkOnlyTrustedSet(bool only) { OnlyTrusted = only; }

static void LoadTrusted() {
  TrustFileOutcome outcome = TrustFileLoad(TrustFileBesideProgram(), &Trusted);
  if (const char* warning = TrustFileWarning(outcome)) {
    AppendLog(warning);
    CountWarning();
  }
}

// For tests of the records: VOK_TRUST_NEW_PEERS=1 trusts any key that proved itself, without
// the pairing's lines or question.
static bool TrustNewPeers() {
  char value[8];
  DWORD length = GetEnvironmentVariableA("VOK_TRUST_NEW_PEERS", value, sizeof value);
  return length == 1 && value[0] == '1';
}

// For tests: VOK_PAIRING_SECONDS, when set to 1 to 3600, is the time the question waits.
static uint64_t AnswerMilliseconds() {
  char value[8];
  DWORD length = GetEnvironmentVariableA("VOK_PAIRING_SECONDS", value, sizeof value);
  if (length == 0 || length >= sizeof value) return AnswerMillisecondsDefault;
  long seconds = strtol(value, nullptr, 10);
  return seconds >= 1 && seconds <= 3600 ? uint64_t(seconds) * 1000 : AnswerMillisecondsDefault;
}

static void EndWithName(const char* english, const char* japanese, const char* name) {
  AppendLog(FormatText(Text(english, japanese), name));
  CountError();
  App.IdleRequested = 1;
  Link.step = LinkFailed;
}

static void SendNow(const char* line) {
  CommandQueueAppend(line);
  CommandQueueHandOver();
}

// The peer is trusted: a known one's files go to the folder of its pairing, whatever its
// HELLO said, and the address it was seen at is noted.
static void TrustFrom(TrustedPeer* known) {
  Link.step = LinkTrusted;
  if (known) {
    CopyText(App.PeerName, sizeof App.PeerName, known->folder);
    ShowSaveToPane(FormatText("%s\\", App.PeerName));
    const char* address = RemoteAddressText(CommandChannel);
    if (strcmp(known->address, address) != 0 && strlen(address) < sizeof known->address) {
      CopyText(known->address, sizeof known->address, address);
      TrustFileSave(TrustFileBesideProgram(), Trusted);
    }
  }
  SecureLinkShowState();
}

void SecureLinkDecideTrust() {
  LoadTrusted();
  TrustedPeer* known = TrustFindByKey(&Trusted, Link.peerIdentity);
  if (!known && TrustFindByName(&Trusted, App.PeerName)) {
    SendNow("SECURE1 DISTRUST");
    return SecureLinkEndWith(
        "Error: The key of this PC has changed since it was trusted; the connection is refused. Pair again only if that is expected.",
        "エラー：このPCの鍵は信頼したときから変わっています。接続を拒否しました。予期したことである場合にだけ、もう一度ペアリングしてください。");
  }
  if (!known && OnlyTrusted) {
    SendNow("SECURE1 DISTRUST");
    return EndWithName("Refused: %s is not a trusted PC, and only trusted PCs are accepted.",
                       "拒否しました：%s は信頼するPCではありません。信頼するPCだけを受け入れる設定です。", App.PeerName);
  }
  if (TrustNewPeers()) return TrustFrom(known);
  Link.ownKnows = known != nullptr;
  SendNow(known ? "SECURE1 KNOWN" : "SECURE1 NEW");
  Link.step = LinkAwaitKnown;
  // A peer that never says whether it knows this side is not waited for longer than an answer.
  Link.answerDeadline = DisplayClock() + AnswerMilliseconds();
}

void SecureLinkTakeKnown(bool peerKnows) {
  if (Link.ownKnows && peerKnows) return TrustFrom(TrustFindByKey(&Trusted, Link.peerIdentity));
  Link.step = LinkAwaitAnswers;
  Link.answerDeadline = DisplayClock() + AnswerMilliseconds();
  AppendLog(FormatText(Text("Pairing with %s: trust it only if both PCs show the code %s.",
                            "%s とペアリング中：コード %s（両方のPCで同じか確かめてください）"),
                       App.PeerName, Link.code));
  PairingWindowShow(App.PeerName, RemoteAddressText(CommandChannel), Link.code);
  SecureLinkShowState();
}

// Both users said yes: the peer is remembered with its key, name, folder, address and code.
static void Remember() {
  LoadTrusted();
  TrustedPeer peer = {};
  memcpy(peer.identityKey, Link.peerIdentity, sizeof peer.identityKey);
  CopyText(peer.code, sizeof peer.code, Link.code);
  CopyText(peer.name, sizeof peer.name, App.PeerName);
  // Paired anew, a known PC keeps its folder.
  TrustedPeer* known = TrustFindByKey(&Trusted, Link.peerIdentity);
  CopyText(peer.folder, sizeof peer.folder, known ? known->folder : App.PeerName);
  const char* address = RemoteAddressText(CommandChannel);
  if (strlen(address) < sizeof peer.address) CopyText(peer.address, sizeof peer.address, address);
  if (!TrustAdd(&Trusted, peer) || !TrustFileSave(TrustFileBesideProgram(), Trusted)) {
    AppendLog(Text("Warning: The trusted PC could not be kept in VOK$TRUST.TXT; it will be asked about again.",
                   "警告：信頼するPCを VOK$TRUST.TXT に保存できません。次回もう一度確認します。"));
    CountWarning();
    LoadTrusted();
  } else {
    AppendLog(FormatText(Text("%s is now a trusted PC.", "%s を信頼するPCにしました。"), App.PeerName));
  }
  TrustFrom(TrustFindByKey(&Trusted, Link.peerIdentity));
}

void SecureLinkUserAnswered(bool trusts) {
  if (Link.step != LinkAwaitAnswers || Link.ownAnswered) return;
  PairingWindowHide();
  if (!trusts) {
    SendNow("SECURE1 DISTRUST");
    return SecureLinkEndWith("The pairing was refused on this PC; the connection ends.",
                             "このPCでペアリングを拒否しました。接続を終了します。");
  }
  Link.ownAnswered = true;
  SendNow("SECURE1 TRUST");
  if (Link.peerTrusts) return Remember();
  AppendLog(Text("Waiting for the other PC's answer.", "相手のPCの回答を待っています。"));
}

void SecureLinkTakeAnswer(bool peerTrusts) {
  if (!peerTrusts) {
    PairingWindowHide();
    return SecureLinkEndWith("The other PC did not trust this PC; the connection ends.",
                             "相手のPCはこのPCを信頼しませんでした。接続を終了します。");
  }
  Link.peerTrusts = true;
  if (Link.ownAnswered) Remember();
}

// The exchange takes milliseconds between two VOKs: a peer that stalls in it (or before its
// proof) holds the connection no longer than this, or than the question's time if shorter.
constexpr uint64_t ExchangeMillisecondsMost = 30000;

void SecureLinkExchangeStarted() {
  const uint64_t answer = AnswerMilliseconds();
  Link.answerDeadline = DisplayClock() + (answer < ExchangeMillisecondsMost ? answer : ExchangeMillisecondsMost);
}

void SecureLinkTick() {
  const bool exchanging = Link.step == LinkAwaitCommit || Link.step == LinkAwaitShare ||
                          Link.step == LinkAwaitOpen || Link.step == LinkAwaitProof;
  const bool waiting = Link.step == LinkAwaitKnown || Link.step == LinkAwaitAnswers;
  if (!(exchanging || waiting) || DisplayClock() < Link.answerDeadline) return;
  if (exchanging) {
    SecureLinkEndWith("Error: The other PC did not complete the encrypted link's key exchange in time; the connection ends.",
                      "エラー：相手のPCが暗号化接続の鍵交換を時間内に終えませんでした。接続を終了します。");
    return;
  }
  PairingWindowHide();
  SecureLinkEndWith("No answer to \"Trust this PC?\" came in time; the connection ends.",
                    "「このPCを信頼しますか？」への回答が時間内にありませんでした。接続を終了します。");
}

// A name at most `most` bytes long, not cut inside a double-byte character.
static size_t CutLength(const char* name, size_t most) {
  size_t at = 0;
  while (name[at] != 0) {
    size_t step = IsDBCSLeadByte(static_cast<BYTE>(name[at])) && name[at + 1] != 0 ? 2 : 1;
    if (at + step > most) break;
    at += step;
  }
  return at;
}

// A peer without the link that claims a trusted PC's name gets a folder of its own, which
// says it is not that PC.
static void KeepApartFromTrusted() {
  if (!TrustFindByName(&Trusted, App.PeerName)) return;
  const char* mark = Text(" (not trusted)", "（信頼されていない）");
  char name[sizeof App.PeerName];
  size_t length = CutLength(App.PeerName, sizeof name - 1 - strlen(mark));
  snprintf(name, sizeof name, "%.*s%s", int(length), App.PeerName, mark);
  CopyText(App.PeerName, sizeof App.PeerName, name);
  ShowSaveToPane(FormatText("%s\\", App.PeerName));
  AppendLog(FormatText(Text("Warning: This peer has the name of a trusted PC but no encrypted link; its files go to %s.",
                            "警告：この接続先は信頼するPCの名前ですが、暗号化接続がありません。ファイルは %s に保存します。"),
                       App.PeerName));
  CountWarning();
}

void SecureLinkPlainPeer() {
  SecureLinkShowState();
  LoadTrusted();
  if (!OnlyTrusted) return KeepApartFromTrusted();
  // A peer without the link has no other way to learn why.
  CommandQueueAppend(FormatText("ECHO %s>%s", App.LocalName,
                                "This PC accepts only trusted PCs over an encrypted link; the connection is refused."));
  CommandQueueHandOver();
  EndWithName("Refused: %s offers no encrypted link, and only trusted PCs are accepted.",
              "拒否しました：%s は暗号化接続に対応していません。信頼するPCだけを受け入れる設定です。", App.PeerName);
}
