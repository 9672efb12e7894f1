// The identity key's file: the seed and public key, 64 bytes, protected by CryptProtectData
// for the current user with an entropy of this purpose, so that another program's protected
// blob does not pass for it. A loaded pair must sign what its public half verifies.
#include "crypto/identity_key.h"
#include "crypto/wipe.h"
#include "ground/whole_file.h"
#include <windows.h>
#include <wincrypt.h>
#include <cstring>

// Loads the identity key pair from its protected file, or makes and stores a new one when there is
// no file. Unprotect accepts a stored pair only after PairWorks has signed and verified with it; a
// missing file leads to Ed25519KeyPairMake and ProtectAndStore instead. Both directions share the
// layout, seed then public key, and the same Entropy, so changing either makes existing files
// unreadable.
constexpr size_t PairBytes = Ed25519SeedBytes + Ed25519PublicBytes;
constexpr size_t MostFileBytes = 4096;
static const char Entropy[] = "VOK identity key";

// Points at the caller's bytes without copying them, so they must outlive the blob; the cast is
// there because DATA_BLOB has no const pointer.
static DATA_BLOB Blob(const void* data, size_t length) {
  return {static_cast<DWORD>(length), static_cast<BYTE*>(const_cast<void*>(data))};
}

static bool PairWorks(const Ed25519KeyPair& pair) {
  static const char probe[] = "VOK identity key check";
  uint8_t signature[Ed25519SignatureBytes];
  return Ed25519Sign(pair, probe, sizeof probe, signature) &&
         Ed25519Verify(pair.publicKey, probe, sizeof probe, signature);
}

static bool Unprotect(const uint8_t* stored, size_t length, Ed25519KeyPair* pair) {
  DATA_BLOB in = Blob(stored, length);
  // sizeof counts the terminating zero, here and in ProtectAndStore; the two must stay alike or
  // unprotecting fails.
  DATA_BLOB entropy = Blob(Entropy, sizeof Entropy);
  DATA_BLOB out = {};
  if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return false;
  bool done = out.cbData == PairBytes;
  if (done) {
    memcpy(pair->seed, out.pbData, Ed25519SeedBytes);
    memcpy(pair->publicKey, out.pbData + Ed25519SeedBytes, Ed25519PublicBytes);
  }
  // Windows allocated this buffer and it holds the seed in clear, so it is wiped before LocalFree.
  Wipe(out.pbData, out.cbData);
  LocalFree(out.pbData);
  // The pair may be filled even when this returns false; IdentityKeyLoadOrMake wipes it then.
  return done && PairWorks(*pair);
}

static bool ProtectAndStore(const char* path, const Ed25519KeyPair& pair) {
  uint8_t plain[PairBytes];
  memcpy(plain, pair.seed, Ed25519SeedBytes);
  memcpy(plain + Ed25519SeedBytes, pair.publicKey, Ed25519PublicBytes);
  DATA_BLOB in = Blob(plain, sizeof plain);
  DATA_BLOB entropy = Blob(Entropy, sizeof Entropy);
  DATA_BLOB out = {};
  bool done = CryptProtectData(&in, L"VOK identity key", &entropy, nullptr, nullptr,
                               CRYPTPROTECT_UI_FORBIDDEN, &out) != 0;
  Wipe(plain, sizeof plain);
  if (!done) return false;
  // The size limit is that of the read buffer, so a blob too large to be loaded again is not
  // written.
  done = out.cbData <= MostFileBytes && WholeFileReplace(path, out.pbData, out.cbData);
  LocalFree(out.pbData);
  return done;
}

IdentityKeyOutcome IdentityKeyLoadOrMake(const char* path, Ed25519KeyPair* pair) {
  // Static, so calls share this buffer and must not overlap.
  static uint8_t stored[MostFileBytes];
  size_t length = 0;
  WholeFileOutcome read = WholeFileRead(path, stored, sizeof stored, &length);
  IdentityKeyOutcome outcome = IdentityKeyUnreadable;
  if (read == WholeFileDone && Unprotect(stored, length, pair)) outcome = IdentityKeyLoaded;
  // Only a missing file leads to a new key: one that cannot be read or unprotected keeps the
  // outcome IdentityKeyUnreadable and is not overwritten.
  if (read == WholeFileMissing)
    outcome = Ed25519KeyPairMake(pair) && ProtectAndStore(path, *pair) ? IdentityKeyMade
                                                                         : IdentityKeyNotStored;
  if (outcome != IdentityKeyLoaded && outcome != IdentityKeyMade) Wipe(pair, sizeof *pair);
  return outcome;
}
