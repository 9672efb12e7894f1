// The texts of amounts, durations and the overall line, in both languages, and the pace of
// the last seconds across files.
#include <gtest/gtest.h>
#include <string>
#include "ground/amount_text.h"
#include "ground/app_state.h"
#include "ground/pace.h"
#include "ground/progress_of_all.h"

namespace {

TEST(AmountText, BytesInStepsOfAThousandRoundedDown) {
  struct Case {
    uint64_t bytes;
    const char* expected;
  } cases[] = {
      {0, "0 B"},           {999, "999 B"},           {1000, "1.0 KB"},           {1550, "1.5 KB"},
      {999999, "999.9 KB"}, {1000000, "1.0 MB"},      {6100000, "6.1 MB"},        {18000000, "18.0 MB"},
      {1999999999, "1.9 GB"}, {UINT64_MAX, "18446.7 PB"},
  };
  for (const Case& c : cases) {
    char text[32];
    AmountText(c.bytes, text, sizeof text);
    EXPECT_EQ(std::string(text), c.expected) << c.bytes;
  }
}

TEST(AmountText, DurationsAndCountsInBothLanguages) {
  struct Case {
    int language;
    uint64_t seconds;
    const char* expected;
  } cases[] = {
      {LanguageEnglish, 0, "0 s"},          {LanguageEnglish, 59, "59 s"},
      {LanguageEnglish, 65, "1 min 05 s"},  {LanguageEnglish, 3 * 3600 + 120 + 9, "3 h 02 min"},
      {LanguageJapanese, 4, "4 秒"},        {LanguageJapanese, 125, "2 分 05 秒"},
      {LanguageJapanese, 3725, "1 時間 02 分"},
  };
  for (const Case& c : cases) {
    App.Language = c.language;
    char text[48];
    DurationText(c.seconds, text, sizeof text);
    EXPECT_EQ(std::string(text), c.expected) << c.seconds;
  }
  App.Language = LanguageEnglish;
  EXPECT_EQ(std::string(PluralEnding(1)), "");
  EXPECT_EQ(std::string(PluralEnding(0)), "s");
  App.Language = LanguageJapanese;
  EXPECT_EQ(std::string(PluralEnding(2)), "");
  App.Language = LanguageEnglish;
}

TEST(ProgressOfAll, LineAndBarOfBothSides) {
  struct Case {
    int language;
    ProgressSide side;
    uint32_t fileNumber, files, filesDone;
    uint64_t done, total, speed;
    const char* expected;
    int percent;
  } cases[] = {
      {LanguageEnglish, ProgressSending, 117, 400, 116, 6100000, 18000000, 2300000,
       "Sending 117 of 400, 6.1 MB of 18.0 MB, 2.3 MB/s, 6 s left", 33},
      // The speed not known yet: neither it nor the time left is shown.
      {LanguageEnglish, ProgressReceiving, 1, 2, 0, 1000, 3000, 0, "Receiving 1 of 2, 1.0 KB of 3.0 KB", 33},
      // A file number past the files (the list grew meanwhile) shows the last; empty files count.
      {LanguageEnglish, ProgressSending, 5, 4, 3, 0, 0, 0, "Sending 4 of 4, 0 B of 0 B", 75},
      {LanguageJapanese, ProgressSending, 117, 400, 116, 6100000, 18000000, 2300000,
       "送信 117/400 件、6.1 MB/18.0 MB、2.3 MB/秒、残り 6 秒", 33},
      {LanguageJapanese, ProgressReceiving, 2, 2, 1, 3000, 3000, 1000, "受信 2/2 件、3.0 KB/3.0 KB、1.0 KB/秒、残り 0 秒", 100},
  };
  for (const Case& c : cases) {
    App.Language = c.language;
    char line[256];
    int percent =
        ProgressOfAllText(line, sizeof line, c.side, c.fileNumber, c.files, c.filesDone, c.done, c.total, c.speed);
    EXPECT_EQ(std::string(line), c.expected);
    EXPECT_EQ(percent, c.percent) << c.expected;
  }
  App.Language = LanguageEnglish;
}

// The pace spans files: it is the bytes done over the last (up to ten) seconds.
TEST(Pace, SpeedOfTheLastSecondsOnly) {
  PaceRecord pace = {};
  EXPECT_EQ(PaceSample(pace, 1000, 0), 0u);
  EXPECT_EQ(PaceSample(pace, 1500, 400), 0u);   // not a second yet, and not kept
  EXPECT_EQ(PaceSample(pace, 2000, 1000), 1000u);
  for (uint64_t second = 3; second <= 20; ++second) PaceSample(pace, second * 1000, 1000 + (second - 2) * 5000);
  // Ten seconds kept, each 5,000 bytes: the slow first second has gone.
  EXPECT_EQ(PaceSample(pace, 20000, 91000), 5000u);
}

}  // namespace
