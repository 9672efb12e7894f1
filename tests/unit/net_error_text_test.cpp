// The socket error texts: known codes in both languages and the unknown-code text.
#include <gtest/gtest.h>
#include <string>
#include "ground/app_state.h"
#include "net/socket_error_text.h"

namespace {

struct ErrorCase {
  uint32_t code;
  const char* english;
};

TEST(NetErrorText, KnownAndUnknownCodesInEnglish) {
  App.Language = LanguageEnglish;
  const ErrorCase cases[] = {
      {7, "Out of memory."},
      {10013, "The requested address is a broadcast address, but flag is not set."},
      {10048, "Address in use."},
      {10061, "Connection is forcefully rejected."},
      {10065, "No route to host."},
      {10093, "WinsockInit should be called first."},
      {11001, "Host not found."},
      {11004, "Valid name, no data record of requested type."},
      {40020, "Invalid operation at current state."},
      // Gaps inside the dense Winsock range and codes next to known ones.
      {0, "Unknown Error: 0"},
      {10014, "Unknown Error: 10014"},
      {10039, "Unknown Error: 10039"},
      {10059, "Unknown Error: 10059"},
      {10062, "Unknown Error: 10062"},
      {10064, "Unknown Error: 10064"},
      {11005, "Unknown Error: 11005"},
      {4294967295u, "Unknown Error: 4294967295"},
  };
  for (const ErrorCase& c : cases) EXPECT_STREQ(SocketErrorText(c.code), c.english) << c.code;
}

TEST(NetErrorText, JapaneseTextsAreShiftJis) {
  App.Language = LanguageJapanese;
  // "アドレスが使用中です。" in code page 932.
  EXPECT_EQ(std::string(SocketErrorText(10048)),
            "\x83\x41\x83\x68\x83\x8C\x83\x58\x82\xAA\x8E\x67\x97\x70\x92\x86\x82\xC5\x82\xB7\x81\x42");
  // "不明なエラー: 12" : the number follows the Japanese words.
  EXPECT_EQ(std::string(SocketErrorText(12)), "\x95\x73\x96\xBE\x82\xC8\x83\x47\x83\x89\x81\x5B: 12");
  App.Language = LanguageEnglish;
}

TEST(NetErrorText, SecondUnknownCodeOverwritesTheFirst) {
  App.Language = LanguageEnglish;
  const char* first = SocketErrorText(1);
  std::string firstCopy = first;
  const char* second = SocketErrorText(2);
  EXPECT_EQ(firstCopy, "Unknown Error: 1");
  EXPECT_STREQ(second, "Unknown Error: 2");
  EXPECT_STREQ(first, "Unknown Error: 2");  // the same static area
}

}  // namespace
