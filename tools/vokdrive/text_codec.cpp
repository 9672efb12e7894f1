// The driver's field codecs: hex texts, window handles and numbers, and the answer helpers.
#include "vokdrive.h"
#include <cstdio>
#include <cstdlib>

// Translates between the text fields of the line protocol and the values the handlers use, and
// builds their answers. The parsers return false on malformed fields, which handlers turn into an
// error answer.
std::string HexText(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "x";
  for (unsigned char c : bytes) {
    // The unsigned loop variable keeps bytes from 0x80 up from giving a negative index; 0x83
    // becomes "83".
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHexText(const std::string& field, std::string* bytes) {
  // The "x" plus two digits per byte makes every valid length odd; "x" alone passes and gives no
  // bytes.
  if (field.empty() || field[0] != 'x' || field.size() % 2 != 1) return false;
  bytes->clear();
  for (size_t i = 1; i + 1 < field.size(); i += 2) {
    int high = HexDigit(field[i]);
    int low = HexDigit(field[i + 1]);
    if (high < 0 || low < 0) return false;
    *bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

std::string HwndText(HWND window) {
  char text[32];
  snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
  return text;
}

bool ParseHwnd(const std::string& field, HWND* window) {
  if (field.empty()) return false;
  char* end = nullptr;
  unsigned long long value = strtoull(field.c_str(), &end, 16);
  // The whole field must be consumed, so "12g" is refused.
  if (*end != 0) return false;
  *window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(value));
  return true;
}

// Base 0 lets the prefix choose: "16", "0x10" and "020" all give 16.
bool ParseNumber(const std::string& field, unsigned long long* value) {
  if (field.empty()) return false;
  char* end = nullptr;
  *value = strtoull(field.c_str(), &end, 0);
  return *end == 0;
}

Answer Ok(const std::string& fields) {
  Answer answer;
  answer.text = fields;
  return answer;
}

Answer Fail(const std::string& reason) {
  Answer answer;
  answer.ok = false;
  answer.text = reason;
  return answer;
}
