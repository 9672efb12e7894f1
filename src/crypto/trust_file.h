// The trusted PCs: for each VOK this side paired with, its identity key, its name, its folder
// name, the address it was last seen at and the pairing code both users accepted. Kept in a
// text file beside the program (VOK$TRUST.TXT); a missing, unreadable or corrupt file is an
// empty list, never a crash.
#pragma once
#include <cstddef>
#include <cstdint>
#include "crypto/ed25519.h"

constexpr size_t TrustNameSize = 256;      // as the HELLO name: at most 255 bytes
constexpr size_t TrustAddressSize = 64;    // an IPv6 address text with its scope
constexpr size_t TrustCodeDigits = 6;
constexpr int TrustMostPeers = 64;
constexpr size_t TrustFileMostBytes = 65536;

struct TrustedPeer {
  uint8_t identityKey[Ed25519PublicBytes];
  char name[TrustNameSize];
  char folder[TrustNameSize];
  char address[TrustAddressSize];
  char code[TrustCodeDigits + 1];
};

struct TrustList {
  int count;
  TrustedPeer peers[TrustMostPeers];
};

enum TrustFileOutcome { TrustFileRead, TrustFileMissing, TrustFileUnreadable, TrustFileCorrupt };

// VOK$TRUST.TXT in the program's folder.
const char* TrustFileBesideProgram();
// Anything but TrustFileRead leaves the list empty.
TrustFileOutcome TrustFileLoad(const char* path, TrustList* list);
bool TrustFileSave(const char* path, const TrustList& list);
// The warning line for an unreadable or corrupt file, in the current language; null otherwise.
const char* TrustFileWarning(TrustFileOutcome outcome);

// Fields within their sizes and rules: a name and folder of 1 to 255 bytes without control
// characters, an address without them, six decimal digits.
bool TrustedPeerValid(const TrustedPeer& peer);
TrustedPeer* TrustFindByKey(TrustList* list, const uint8_t key[Ed25519PublicBytes]);
// The peer whose name or folder is the name as a folder: compared as Windows compares folder
// names, without regard to letter case and to trailing dots and blanks.
TrustedPeer* TrustFindByName(TrustList* list, const char* name);
// Adds the peer in place of any entry with its key or its name (a pairing made anew); false
// when its fields are not valid or the list is full.
bool TrustAdd(TrustList* list, const TrustedPeer& peer);
bool TrustForget(TrustList* list, const uint8_t key[Ed25519PublicBytes]);
