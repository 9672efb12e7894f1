// Japanese text as the windows draw it, in a code page 932 system: the font every control is
// given has a glyph for every JIS character, two cells wide, and a pane of Japanese text is
// drawn as such, not as the '?' of characters the font lacks.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include <initializer_list>
#include "test_program.h"
#include "ground/app_state.h"
#include "ui/controls.h"

namespace {

// The Shift-JIS lead bytes of JIS X 0208 (rows 1 to 84): symbols, kana, Greek and Cyrillic,
// box drawing, and both levels of kanji; row 13 (0x87, the NEC specials) is no part of it.
bool IsJisLeadByte(int byte) {
  return (byte >= 0x81 && byte <= 0x84) || (byte >= 0x88 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xEA);
}

// Every character code page 932 gives to a byte pair of JIS X 0208, and the half-width katakana.
std::wstring JisCharacters() {
  std::wstring characters;
  for (int lead = 0x81; lead <= 0xEA; ++lead) {
    if (!IsJisLeadByte(lead)) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      char pair[2] = {char(lead), char(trail)};
      wchar_t wide[2];
      if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, pair, 2, wide, 2) == 1) characters += wide[0];
    }
  }
  for (int byte = 0xA1; byte <= 0xDF; ++byte) characters += wchar_t(0xFF61 + byte - 0xA1);
  return characters;
}

class UiJapaneseText : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetACP() != 932) GTEST_SKIP() << "needs a code page 932 system";
    StartProgramForTests();
    KillTimer(App.MainWindow, 1);
  }
};

TEST_F(UiJapaneseText, EveryJisCharacterHasAGlyphTwoCellsWideInTheControlsFont) {
  std::wstring characters = JisCharacters();
  ASSERT_GT(characters.size(), 6800u);
  // The panes, the labels and the buttons are all given the one window font.
  for (HWND control : {Main.LatestLogPane, Main.StatusLine, Main.DisconnectButton}) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    HDC dc = GetDC(control);
    HGDIOBJ previous = SelectObject(dc, font);
    std::vector<WORD> glyphs(characters.size());
    ASSERT_NE(GetGlyphIndicesW(dc, characters.c_str(), int(characters.size()), glyphs.data(),
                               GGI_MARK_NONEXISTING_GLYPHS),
              GDI_ERROR);
    std::wstring missing;
    for (size_t i = 0; i < glyphs.size(); ++i)
      if (glyphs[i] == 0xFFFF && missing.size() < 20) missing += characters[i];
    EXPECT_TRUE(missing.empty()) << "without a glyph: " << missing.size() << " characters, the first U+"
                                 << std::hex << (missing.empty() ? 0 : int(missing[0]));
    // A double-byte character is two cells wide, a half-width one one cell, as the layout
    // of every window counts them; the cell is as high as it is for Latin text.
    SIZE latin, kanji, kana;
    GetTextExtentPoint32A(dc, "A", 1, &latin);
    GetTextExtentPoint32A(dc, "\x8E\xF3", 2, &kanji);   // 受
    GetTextExtentPoint32A(dc, "\xB1", 1, &kana);        // ｱ
    EXPECT_EQ(kanji.cx, 2 * latin.cx);
    EXPECT_EQ(kana.cx, latin.cx);
    EXPECT_EQ(kanji.cy, latin.cy);
    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    EXPECT_EQ(metrics.tmHeight, MulDiv(12, GetDeviceCaps(dc, LOGPIXELSY), 96));
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
  }
}

// What the pane draws for a text, in a bitmap of the pane's size.
std::vector<DWORD> PanePicture(HWND pane, const char* text) {
  SetWindowTextA(pane, text);
  RECT client;
  GetClientRect(pane, &client);
  HDC screen = GetDC(pane);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = client.right;
  info.bmiHeader.biHeight = -client.bottom;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  SendMessageA(pane, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT | PRF_ERASEBKGND);
  GdiFlush();
  const DWORD* pixels = static_cast<const DWORD*>(bits);
  std::vector<DWORD> picture(pixels, pixels + size_t(client.right) * size_t(client.bottom));
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(pane, screen);
  return picture;
}

size_t InkPixels(const std::vector<DWORD>& picture) {
  size_t ink = 0;
  for (DWORD pixel : picture) ink += (pixel & 0xFFFFFF) != (picture[0] & 0xFFFFFF);
  return ink;
}

// The edit controls did not follow a font linked to the window font: every double-byte
// character of the log panes came out as '?', though the bytes read back were right.
TEST_F(UiJapaneseText, LogPaneDrawsJapaneseTextNotQuestionMarks) {
  HWND pane = Main.LatestLogPane;
  // "受信完了 Z:\a.txt" and "vm [127.0.0.1] 接続しました", and the same with '?' for each character.
  const char* japanese = "\x8E\xF3\x90\x4D\x8A\xAE\x97\xB9 Z:\\a.txt\r\nvm [127.0.0.1] \x90\xDA\x91\xB1\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
  const char* marks = "???? Z:\\a.txt\r\nvm [127.0.0.1] ??????";
  std::vector<DWORD> drawn = PanePicture(pane, japanese);
  std::vector<DWORD> asMarks = PanePicture(pane, marks);
  std::vector<DWORD> latinOnly = PanePicture(pane, " Z:\\a.txt\r\nvm [127.0.0.1] ");
  ASSERT_FALSE(drawn.empty());
  EXPECT_TRUE(drawn != asMarks) << "the pane drew the Japanese characters as question marks";
  // The Japanese characters add ink of their own, more than question marks would.
  EXPECT_GT(InkPixels(drawn), InkPixels(asMarks));
  EXPECT_GT(InkPixels(drawn), InkPixels(latinOnly) + 10 * 20);
  SetWindowTextA(pane, "");
}

// The pixel rows of a picture of the pane that hold ink, as runs of rows: one run per row of
// text when a blank pixel row stands between each two.
std::vector<std::pair<int, int>> InkedRowRuns(const std::vector<DWORD>& picture, int width) {
  std::vector<std::pair<int, int>> runs;
  const int height = int(picture.size()) / width;
  for (int y = 0; y < height; ++y) {
    bool ink = false;
    for (int x = 0; x < width && !ink; ++x) ink = (picture[size_t(y) * width + x] & 0xFFFFFF) != (picture[0] & 0xFFFFFF);
    if (!ink) continue;
    if (!runs.empty() && runs.back().second == y - 1) runs.back().second = y;
    else runs.push_back({y, y});
  }
  return runs;
}

// An edit control steps its lines by the font's cell alone: kanji that filled the cell from
// its top row to its bottom row ran each row into the next, and a pane of Japanese lines read
// as one block.
TEST_F(UiJapaneseText, RowsOfKanjiStandApartInTheLogPanes) {
  // Four rows of "受信完了【警告】": the brackets are among the tallest glyphs.
  const char* kanji = "\x8E\xF3\x90\x4D\x8A\xAE\x97\xB9\x81\x79\x8C\x78\x8D\x90\x81\x7A";
  const std::string text = std::string(kanji) + "\r\n" + kanji + "\r\n" + kanji + "\r\n" + kanji + "\r\n";
  for (HWND pane : {Main.LatestLogPane, LogWin.LogPane}) {
    RECT client;
    GetClientRect(pane, &client);
    const std::vector<DWORD> picture = PanePicture(pane, text.c_str());
    const auto runs = InkedRowRuns(picture, client.right);
    EXPECT_EQ(runs.size(), 4u) << "rows of kanji touch: " << runs.size() << " block(s) of ink for four rows";
    HDC dc = GetDC(pane);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(pane, WM_GETFONT, 0, 0)));
    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(pane, dc);
    for (const auto& run : runs) EXPECT_LT(run.second - run.first + 1, metrics.tmHeight) << "ink as high as the line";
    SetWindowTextA(pane, "");
  }
}

}  // namespace
