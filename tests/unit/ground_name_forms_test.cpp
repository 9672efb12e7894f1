// The forms of a name: UTF-8 inside, UTF-16 at the file calls, the code page for the peers
// and panes that use it; what cannot be converted is refused, never replaced by a look-alike.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include "ground/name_forms.h"

TEST(NameForms, CodePageFormsAreRefusedForWhatTheCodePageLacks) {
  char out[64];
  // ā (U+0101) is in neither code page 1252 nor 932; a best fit would make it "a".
  EXPECT_FALSE(CodePageFromUtf8("\xC4\x81.txt", out, sizeof out));
  EXPECT_STREQ(out, "");
  // Not UTF-8 at all: refused, not passed through.
  EXPECT_FALSE(CodePageFromUtf8("caf\xE9", out, sizeof out));
  // Too long for the field: refused, not cut.
  EXPECT_FALSE(CodePageFromUtf8("abcdefgh", out, 4));
  ASSERT_TRUE(CodePageFromUtf8("\\Sub\\plain.txt", out, sizeof out));
  EXPECT_STREQ(out, "\\Sub\\plain.txt");
  if (GetACP() == 1252) {
    ASSERT_TRUE(CodePageFromUtf8("caf\xC3\xA9", out, sizeof out));
    EXPECT_STREQ(out, "caf\xE9");
    ASSERT_TRUE(Utf8FromCodePage("caf\xE9", out, sizeof out));
    EXPECT_STREQ(out, "caf\xC3\xA9");
  }
}

TEST(NameForms, JapaneseTrailByteIsPartOfItsCharacterBothWays) {
  if (GetACP() != 932) GTEST_SKIP() << "needs code page 932 (run under a Japanese locale)";
  char out[64];
  // 表 is 0x95 0x5C: whole characters both ways, the trail byte no backslash.
  ASSERT_TRUE(CodePageFromUtf8("\\\xE8\xA1\xA8", out, sizeof out));
  EXPECT_STREQ(out, "\\\x95\x5C");
  ASSERT_TRUE(Utf8FromCodePage("\\\x95\x5C", out, sizeof out));
  EXPECT_STREQ(out, "\\\xE8\xA1\xA8");
}

TEST(NameForms, WideFormsOfPaths) {
  char out[16];
  const wchar_t lone[] = {L'a', 0xD800, L'b', 0};
  EXPECT_FALSE(Utf8FromWide(lone, -1, out, sizeof out));
  EXPECT_STREQ(out, "");
  // With the NUL counted, the text may fill the field; one byte more does not fit.
  ASSERT_TRUE(Utf8FromWide(L"\u8A9E\u8A9E\u8A9E\u8A9Ex\u00E9", -1, out, sizeof out));
  EXPECT_STREQ(out, "\xE8\xAA\x9E\xE8\xAA\x9E\xE8\xAA\x9E\xE8\xAA\x9Ex\xC3\xA9");
  EXPECT_FALSE(Utf8FromWide(L"\u8A9E\u8A9E\u8A9E\u8A9Exy\u00E9", -1, out, sizeof out));
  ASSERT_TRUE(Utf8FromWide(L"abc", 2, out, sizeof out));
  EXPECT_STREQ(out, "ab");
  EXPECT_STREQ(WidePath("Z:\\\xCE\x95\\\xF0\x9F\x98\x80").text, L"Z:\\\u0395\\\U0001F600");
  // A path that is not UTF-8 names nothing, rather than some other file.
  EXPECT_STREQ(WidePath("Z:\\caf\xE9").text, L"");
  EXPECT_STREQ(WidePath("Z:\\\xC0\xAF").text, L"");
}

TEST(NameForms, PathScansTakeEveryBackslashByte) {
  char path[32] = "C:\\\xE8\xAA\x9E\\x";   // 語 ends with 0x9E, a Shift-JIS lead byte
  EXPECT_STREQ(PathLastBackslash(path), "\\x");
  EXPECT_FALSE(PathEndsWithBackslash(path));
  PathAppendBackslash(path, sizeof path);
  EXPECT_STREQ(path, "C:\\\xE8\xAA\x9E\\x\\");
  char full[4] = "C:x";
  PathAppendBackslash(full, sizeof full);
  EXPECT_STREQ(full, "C:x");
}
