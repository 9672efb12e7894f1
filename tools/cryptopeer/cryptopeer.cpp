// cryptopeer: the scripted peer's crypto, so that the wire tests speak the trusted link
// without a primitive of their own. A long-running server over stdin and stdout: one request
// line in, one answer line out, every byte string in hexadecimal ("-" for an empty one):
//   x25519keys                       -> ok <secret> <public>
//   x25519 <scalar> <point>          -> ok <result>
//   edkeys                           -> ok <seed> <public>
//   sign <seed> <public> <message>   -> ok <signature>
//   verify <public> <message> <sig>  -> ok 1 | ok 0
//   sha256 <data>                    -> ok <digest>
//   hmac <key> <data>                -> ok <mac>
//   hkdf <salt> <input> <info> <n>   -> ok <n bytes of key>
//   seal <key> <nonce> <extra> <text>      -> ok <ciphertext><tag>
//   open <key> <nonce> <extra> <sealed>    -> ok <text> | err tag
//   random <n>                       -> ok <n random bytes>
//   quit
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "crypto/aead.h"
#include "crypto/crypto_start.h"
#include "crypto/ed25519.h"
#include "crypto/hkdf.h"
#include "crypto/random_bytes.h"
#include "crypto/sha256.h"
#include "crypto/x25519.h"

using Bytes = std::vector<uint8_t>;

static bool FromHex(const std::string& text, Bytes* out) {
  out->clear();
  if (text == "-") return true;
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    char pair[3] = {text[i], text[i + 1], 0};
    char* end = nullptr;
    unsigned long value = strtoul(pair, &end, 16);
    if (*end) return false;
    out->push_back(uint8_t(value));
  }
  return true;
}

static std::string ToHex(const uint8_t* data, size_t length) {
  if (length == 0) return "-";
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

static std::string Hex(const Bytes& bytes) { return ToHex(bytes.data(), bytes.size()); }

static std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    if (end > start) words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// The answer to one request; "err" with a word when it cannot be done.
static std::string Answer(const std::vector<std::string>& w) {
  std::vector<Bytes> a(w.size());
  for (size_t i = 1; i < w.size(); ++i)
    if (!FromHex(w[i], &a[i]) && !(w[0] == "hkdf" && i == 4) && w[0] != "random") return "err hex";
  const std::string& op = w[0];
  auto sized = [&](size_t i, size_t n) { return w.size() > i && a[i].size() == n; };
  if (op == "x25519keys") {
    X25519KeyPair pair;
    if (!X25519KeyPairMake(&pair)) return "err keys";
    return "ok " + ToHex(pair.secretKey, 32) + " " + ToHex(pair.publicKey, 32);
  }
  if (op == "x25519" && sized(1, 32) && sized(2, 32)) {
    uint8_t out[32];
    if (!X25519(a[1].data(), a[2].data(), out)) return "err x25519";
    return "ok " + ToHex(out, 32);
  }
  if (op == "edkeys") {
    Ed25519KeyPair pair;
    if (!Ed25519KeyPairMake(&pair)) return "err keys";
    return "ok " + ToHex(pair.seed, 32) + " " + ToHex(pair.publicKey, 32);
  }
  if (op == "sign" && sized(1, 32) && sized(2, 32) && w.size() == 4) {
    Ed25519KeyPair pair;
    memcpy(pair.seed, a[1].data(), 32);
    memcpy(pair.publicKey, a[2].data(), 32);
    uint8_t signature[64];
    if (!Ed25519Sign(pair, a[3].data(), a[3].size(), signature)) return "err sign";
    return "ok " + ToHex(signature, 64);
  }
  if (op == "verify" && sized(1, 32) && w.size() == 4 && a[3].size() == 64)
    return Ed25519Verify(a[1].data(), a[2].data(), a[2].size(), a[3].data()) ? "ok 1" : "ok 0";
  if (op == "sha256" && w.size() == 2) {
    uint8_t digest[32];
    Sha256(a[1].data(), a[1].size(), digest);
    return "ok " + ToHex(digest, 32);
  }
  if (op == "hmac" && w.size() == 3) {
    uint8_t mac[32];
    if (!HmacSha256(a[1].data(), a[1].size(), a[2].data(), a[2].size(), mac)) return "err hmac";
    return "ok " + ToHex(mac, 32);
  }
  if (op == "hkdf" && w.size() == 5) {
    size_t n = strtoul(w[4].c_str(), nullptr, 10);
    uint8_t prk[32];
    Bytes out(n ? n : 1);
    if (n == 0 || n > HkdfMostOutput || !HkdfExtract(a[1].data(), a[1].size(), a[2].data(), a[2].size(), prk) ||
        !HkdfExpand(prk, a[3].data(), a[3].size(), out.data(), n))
      return "err hkdf";
    return "ok " + ToHex(out.data(), n);
  }
  if ((op == "seal" || op == "open") && sized(1, 32) && sized(2, 12) && w.size() == 5) {
    AeadCipher cipher;
    if (!AeadStart(&cipher, a[1].data())) return "err cipher";
    Bytes& text = a[4];
    std::string answer;
    if (op == "seal") {
      Bytes out(text.size() + AeadTagBytes);
      bool ok = AeadSeal(&cipher, a[2].data(), a[3].data(), a[3].size(), text.data(), text.size(),
                         out.data(), out.data() + text.size());
      answer = ok ? "ok " + Hex(out) : "err seal";
    } else if (text.size() < AeadTagBytes) {
      answer = "err tag";
    } else {
      size_t n = text.size() - AeadTagBytes;
      Bytes out(n + 1);
      bool ok = AeadUnseal(&cipher, a[2].data(), a[3].data(), a[3].size(), text.data(), n, out.data(),
                           text.data() + n);
      answer = ok ? "ok " + ToHex(out.data(), n) : "err tag";
    }
    AeadEnd(&cipher);
    return answer;
  }
  if (op == "random" && w.size() == 2) {
    size_t n = strtoul(w[1].c_str(), nullptr, 10);
    Bytes out(n ? n : 1);
    RandomBytes(out.data(), n);
    return "ok " + ToHex(out.data(), n);
  }
  return "err request";
}

static bool ReadLine(HANDLE input, std::string* line) {
  static std::string pending;
  for (;;) {
    size_t end = pending.find('\n');
    if (end != std::string::npos) {
      *line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
    char buffer[65536];
    DWORD got = 0;
    if (!ReadFile(input, buffer, sizeof buffer, &got, nullptr) || got == 0) return false;
    pending.append(buffer, got);
  }
}

int main() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!CryptoStart()) return 1;
  std::string line;
  while (ReadLine(input, &line)) {
    std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    if (words[0] == "quit") break;
    std::string answer = Answer(words) + "\n";
    DWORD written = 0;
    WriteFile(output, answer.data(), DWORD(answer.size()), &written, nullptr);
  }
  return 0;
}
