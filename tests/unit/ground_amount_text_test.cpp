// The texts of amounts, durations and the overall line, in both languages, and the pace of
// the last seconds across files.
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include "ground/amount_text.h"
#include "ground/app_state.h"
#include "ground/pace.h"
#include "ground/progress_of_all.h"
#include "ground/display_clock.h"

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
    ProgressMotion motion;
    const char* expected;
    int percent;
  } cases[] = {
      {LanguageEnglish, ProgressSending, 117, 400, 116, 6100000, 18000000, 2300000, ProgressMoving,
       "Sending 117 of 400, 6.1 MB of 18.0 MB, 2.3 MB/s, 6 s left", 33},
      // The speed not known yet: neither it nor the time left is shown.
      {LanguageEnglish, ProgressReceiving, 1, 2, 0, 1000, 3000, 0, ProgressMoving,
       "Receiving 1 of 2, 1.0 KB of 3.0 KB", 33},
      // A file number past the files (the list grew meanwhile) shows the last; empty files count.
      {LanguageEnglish, ProgressSending, 5, 4, 3, 0, 0, 0, ProgressMoving, "Sending 4 of 4, 0 B of 0 B", 75},
      {LanguageJapanese, ProgressSending, 117, 400, 116, 6100000, 18000000, 2300000, ProgressMoving,
       "送信 117/400 件、6.1 MB/18.0 MB、2.3 MB/秒、残り 6 秒", 33},
      {LanguageJapanese, ProgressReceiving, 2, 2, 1, 3000, 3000, 1000, ProgressMoving,
       "受信 2/2 件、3.0 KB/3.0 KB、1.0 KB/秒、残り 0 秒", 100},
      // Nothing moves: a speed and a time left counting down would not be true.
      {LanguageEnglish, ProgressSending, 3, 20, 2, 5000000, 21000000, 2300000, ProgressAwaitingAnswer,
       "Sending 3 of 20, 5.0 MB of 21.0 MB, waiting for your answer", 23},
      {LanguageEnglish, ProgressSending, 3, 20, 3, 5000000, 21000000, 2300000, ProgressPaused,
       "Sending 3 of 20, 5.0 MB of 21.0 MB, paused", 23},
      {LanguageEnglish, ProgressReceiving, 3, 20, 2, 5000000, 21000000, 2300000, ProgressStill,
       "Receiving 3 of 20, 5.0 MB of 21.0 MB, nothing is moving", 23},
      {LanguageJapanese, ProgressSending, 3, 20, 2, 5000000, 21000000, 2300000, ProgressAwaitingAnswer,
       "送信 3/20 件、5.0 MB/21.0 MB、回答待ちです", 23},
      {LanguageJapanese, ProgressSending, 3, 20, 3, 5000000, 21000000, 2300000, ProgressPaused,
       "送信 3/20 件、5.0 MB/21.0 MB、一時停止中です", 23},
      {LanguageJapanese, ProgressReceiving, 3, 20, 2, 5000000, 21000000, 0, ProgressStill,
       "受信 3/20 件、5.0 MB/21.0 MB、止まっています", 23},
      // A peer's totals near 2^64 give a bar within its range.
      {LanguageEnglish, ProgressReceiving, 1, 1, 0, UINT64_MAX / 2, UINT64_MAX, 0, ProgressMoving,
       "Receiving 1 of 1, 9223.3 PB of 18446.7 PB", 50},
  };
  for (const Case& c : cases) {
    App.Language = c.language;
    char line[256];
    ProgressFigures figures = {};
    figures.side = c.side;
    figures.fileNumber = c.fileNumber;
    figures.files = c.files;
    figures.filesDone = c.filesDone;
    figures.done = c.done;
    figures.total = c.total;
    figures.speed = c.speed;
    figures.motion = c.motion;
    int percent = ProgressOfAllText(line, sizeof line, figures);
    EXPECT_EQ(std::string(line), c.expected);
    EXPECT_EQ(percent, c.percent) << c.expected;
  }
  App.Language = LanguageEnglish;
}

// The time left of the file under way is reckoned as its own line reckons it (its bytes still
// to come at its own speed, plus one), and the bytes behind it at the transfer's speed: with
// one file left both lines say the same.
TEST(ProgressOfAll, TimeLeftAgreesWithTheFilesLine) {
  struct Case {
    const char* what;
    uint64_t done, total, speed, fileLeft, fileSpeed, expected;
  } cases[] = {
      {"one file left: the file's own reckoning", 40000000, 62900000, 2000000, 22900000, 1200000, 20},
      {"two files: the file's and the rest's", 40000000, 62900000, 2000000, 12900000, 1200000, 10 + 5 + 1},
      {"no file under way", 40000000, 62900000, 2000000, 0, 0, 12},
      {"the file's speed not known yet", 40000000, 62900000, 2000000, 22900000, 0, 12},
      {"nothing left", 3000, 3000, 1000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ProgressFigures figures = {};
    figures.done = c.done;
    figures.total = c.total;
    figures.speed = c.speed;
    figures.fileLeft = c.fileLeft;
    figures.fileSpeed = c.fileSpeed;
    EXPECT_EQ(ProgressSecondsLeft(figures), c.expected) << c.what;
  }
  // The file's line for the same bytes: 22,900,000 bytes left at 1,200,000 bytes a second.
  const char* fileLine = ProgressSpeedText(62900000 - 22900000, 62900000, 1200000);
  EXPECT_NE(std::string(fileLine).find("0:00:20"), std::string::npos) << fileLine;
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

// The time a transfer moved leaves out a wait for the user and a long stillness, and the
// speed is over that time: 5 s moving at 1,000 bytes a tick of 50 ms, then 30 s waiting for
// an answer (or standing still), then 5 s moving again.
TEST(Pace, MovingTimeLeavesOutWaitsAndStillness) {
  for (bool waiting : {true, false}) {
    SCOPED_TRACE(waiting ? "a prompt answered after 30 s" : "a sender that paused for 30 s");
    PaceRecord pace = {};
    uint64_t now = 100000, moved = 0, speed = 0;
    PaceLook(pace, now, moved, false);
    auto ticks = [&](int count, bool moving, bool waits) {
      for (int tick = 1; tick <= count; ++tick) {
        now += 50;
        if (moving) moved += 1000;
        PaceLook(pace, now, moved, waits);
        if (tick % 20 == 0) speed = PaceSpeed(pace, moved);
      }
    };
    ticks(100, true, false);
    EXPECT_FALSE(PaceStill(pace, now + PaceStillAfter));
    EXPECT_TRUE(PaceStill(pace, now + PaceStillAfter + 50));
    EXPECT_EQ(speed, 20000u);
    ticks(600, false, waiting);
    EXPECT_EQ(PaceStill(pace, now), !waiting);
    // Nothing counted meanwhile: the speed stays what it was.
    EXPECT_EQ(pace.movingMs, 5000u);
    EXPECT_EQ(speed, 20000u);
    ticks(100, true, false);
    EXPECT_FALSE(PaceStill(pace, now));
    EXPECT_EQ(pace.movingMs, 10000u);
    EXPECT_EQ(speed, 20000u);
  }
}

// A summary is taken at the transfer's last reply, between ticks: the stretch since the last
// move counts, so a transfer over within one tick did not move in no time; a stillness before
// the end still does not count.
TEST(Pace, SummaryTimeTakesTheStretchSinceTheLastMove) {
  struct Case {
    const char* what;
    uint64_t endsAfter;   // ms after the last look that saw a move
    uint64_t expected;
  } cases[] = {
      {"over within the tick it began", 30, 30},
      {"ended right at a look", 0, 0},
      {"a stillness, then the end", PaceStillAfter + 500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaceRecord pace = {};
    PaceLook(pace, 1000, 0, false);
    EXPECT_EQ(PaceMovingMs(pace, 1000 + c.endsAfter), c.expected);
  }
  PaceRecord pace = {};
  PaceLook(pace, 1000, 0, false);
  PaceLook(pace, 1050, 500, false);
  EXPECT_EQ(PaceMovingMs(pace, 1070), 70u);
}

}  // namespace
