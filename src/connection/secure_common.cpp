// The trusted link's common ground for its files in src/connection: the connection's state,
// the end of a connection with a line, hexadecimal, the commitment and the identity key.
#include <cstring>
#include "connection/secure_link_state.h"
#include "crypto/identity_key.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ui/counters.h"

// Holds the single Link that the exchange, proof and trust code share, and the helpers they call.
// SecureLinkEndWith only marks the link failed and requests idle, so callers must return at once
// after it. The identity key is cached outside Link and so outlives the wipe between connections.
SecureLinkState Link;

static const char CommitLabel[] = "VOK SECURE 1 commit";

void SecureLinkEndWith(const char* english, const char* japanese) {
  AppendLog(Text(english, japanese));
  CountError();
  App.IdleRequested = 1;
  Link.step = LinkFailed;
}

const char* HexText(const uint8_t* bytes, size_t length) {
  static char texts[4][129];
  static int next = 0;
  // Four buffers in turn let one FormatText take three results; a fifth call overwrites the first.
  char* text = texts[next++ & 3];
  static const char digits[] = "0123456789abcdef";
  // 64 bytes give 128 digits, which with the NUL fill the 129 characters.
  if (length > 64) length = 64;
  for (size_t i = 0; i < length; ++i) {
    text[2 * i] = digits[bytes[i] >> 4];
    text[2 * i + 1] = digits[bytes[i] & 15];
  }
  text[2 * length] = '\0';
  return text;
}

void SecureCommitment(const uint8_t share[32], const uint8_t identity[32], const uint8_t nonce[32],
                      uint8_t commitment[Sha256Bytes]) {
  // The order is fixed: OnOpen recomputes this hash from the opened values and compares.
  const Sha256Part parts[] = {{CommitLabel, sizeof CommitLabel - 1}, {share, 32}, {identity, 32}, {nonce, 32}};
  Sha256OfParts(parts, 4, commitment);
}

static Ed25519KeyPair Identity;
static bool IdentityLoaded = false;

bool SecureLinkIdentity(Ed25519KeyPair* pair) {
  // A failure is not remembered, so the next call tries the file again.
  if (!IdentityLoaded) {
    IdentityKeyOutcome outcome = IdentityKeyLoadOrMake(FormatText("%s\\VOK$KEY.DAT", App.ExecutableFolder), &Identity);
    IdentityLoaded = outcome == IdentityKeyLoaded || outcome == IdentityKeyMade;
  }
  if (!IdentityLoaded) {
    SecureLinkEndWith("Error: This PC's key for encrypted links (VOK$KEY.DAT) cannot be read or made.",
                      "エラー：このPCの暗号化接続用の鍵 (VOK$KEY.DAT) を読み込めず、作成もできません。");
    return false;
  }
  *pair = Identity;
  return true;
}

