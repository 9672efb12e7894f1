// The trusted link's state for one connection, shared by its files in src/connection (the
// exchange, its lines, the proof and the trust decision); nobody else reads it.
#pragma once
#include <cstddef>
#include <cstdint>
#include "crypto/ed25519.h"
#include "crypto/link_keys.h"
#include "crypto/sha256.h"
#include "crypto/x25519.h"

// At most this many clear bytes are taken from each side before the switch.
constexpr uint32_t TranscriptMost = 65536;

enum LinkStep {
  LinkOff,           // before the peer's HELLO, or no link agreed
  LinkAwaitCommit,   // the waiting side: the connecting side's COMMIT comes first
  LinkAwaitShare,    // the connecting side, after its COMMIT
  LinkAwaitOpen,     // the waiting side, after its SHARE: it sends nothing until it has keys
  LinkAwaitProof,    // both: the peer's PROOF, its first record
  LinkAwaitKnown,    // both: whether the peer knows this side's key (KNOWN or NEW)
  LinkAwaitAnswers,  // both users asked "Trust this PC?": this side's answer and the peer's
  LinkTrusted,       // the peer proved its key and is trusted: the transfer may begin
  LinkFailed,
};

struct LinkTranscript {
  char* bytes;
  uint32_t length;
};

struct SecureLinkState {
  bool connecting;
  bool agreed;
  bool recording;
  bool ownSealed;
  bool peerSealed;
  bool keysReady;
  bool dataSwitched;
  LinkStep step;
  LinkTranscript own;
  LinkTranscript peer;
  X25519KeyPair ephemeral;
  Ed25519KeyPair identity;
  uint8_t nonce[32];
  uint8_t peerCommitment[Sha256Bytes];
  uint8_t peerShare[X25519Bytes];
  uint8_t peerIdentity[Ed25519PublicBytes];
  uint8_t peerNonce[32];
  uint8_t transcript[Sha256Bytes];
  LinkKeys keys;
  char code[7];
  // The pairing: whether each side knew the other's key, and each side's answer.
  bool ownKnows;
  bool ownAnswered;
  bool peerTrusts;
  uint64_t answerDeadline;   // DisplayClock by which both answers must be in
  char folder[256];          // the pairing's folder, for a known key
};

extern SecureLinkState Link;

// Ends the connection with the line (both languages) and marks the link failed.
void SecureLinkEndWith(const char* english, const char* japanese);
void SecureCommitment(const uint8_t share[32], const uint8_t identity[32], const uint8_t nonce[32],
                      uint8_t commitment[Sha256Bytes]);
// T, the keys and the switch of both channels; false when the connection ends.
bool SecureLinkDerive();
// This installation's identity key, loaded or made on first need; false ends the connection.
bool SecureLinkIdentity(Ed25519KeyPair* pair);
// Lower-case hexadecimal of up to 64 bytes, in a buffer of its own for each of four calls.
const char* HexText(const uint8_t* bytes, size_t length);
// The proof this side sends as its first record.
void SecureLinkSendProof();
// The peer's PROOF line's field: its signature checked, then its key against the trust file.
void SecureLinkTakeProof(const char* field);
// The trust decision once the peer proved its key: known, changed, refused or to be paired.
void SecureLinkDecideTrust();
// The exchange began: its deadline, which the tick watches as it watches the question's.
void SecureLinkExchangeStarted();
// The peer's SECURE1 KNOWN or NEW, and its SECURE1 TRUST or DISTRUST.
void SecureLinkTakeKnown(bool peerKnows);
void SecureLinkTakeAnswer(bool peerTrusts);
// The pairing window (connection/pairing_window.cpp): shown with the peer's name, address and
// the code; hidden when the question is over.
void PairingWindowShow(const char* name, const char* address, const char* code);
void PairingWindowHide();
// The peer's HELLO came and no link was agreed: refused when only trusted PCs are accepted,
// kept apart from a trusted PC's folder otherwise.
void SecureLinkPlainPeer();
// The link line of the main window for the connection's present state.
void SecureLinkShowState();
