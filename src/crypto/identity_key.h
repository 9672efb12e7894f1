// This installation's identity: one Ed25519 key pair, made on first need and kept in a file
// beside the program whose private half only the same Windows user can unprotect
// (CryptProtectData). The private half is never logged or shown.
#pragma once
#include "crypto/ed25519.h"

enum IdentityKeyOutcome {
  IdentityKeyLoaded,       // the file held this user's key
  IdentityKeyMade,         // there was none: a new pair was made and stored
  IdentityKeyUnreadable,   // a file is there that does not unprotect to a key: left untouched
  IdentityKeyNotStored,    // a new pair could not be made or written
};

// Loads the pair from `path`, or makes and stores one when the file is missing. On anything
// but IdentityKeyLoaded and IdentityKeyMade the pair is cleared and must not be used.
IdentityKeyOutcome IdentityKeyLoadOrMake(const char* path, Ed25519KeyPair* pair);
