// libgcrypt's start: it must run before any other of its calls and only once, since its
// control calls are not meant to race with one another.
#include "crypto/crypto_start.h"
#include <gcrypt.h>

// Enough for the identity key and the handshake's secrets at a time; libgcrypt grows it when
// a connection needs more.
constexpr int SecureMemoryBytes = 32768;

static bool Started = false;

bool CryptoStart() {
  if (Started) return true;
  if (!gcry_check_version(GCRYPT_VERSION)) return false;
  // Windows cannot lock pages for every user: the warning that memory is not locked would go
  // to a console VOK does not have.
  gcry_control(GCRYCTL_SUSPEND_SECMEM_WARN);
  gcry_control(GCRYCTL_INIT_SECMEM, SecureMemoryBytes, 0);
  gcry_control(GCRYCTL_RESUME_SECMEM_WARN);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  Started = true;
  return true;
}

bool CryptoReady() {
  return Started;
}
