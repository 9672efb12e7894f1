// The overall line of a transfer whose totals are known, the same on both sides but for its
// first word: "Sending 117 of 400, 6.1 MB of 18.0 MB, 2.3 MB/s, 4 s left".
#pragma once
#include <cstddef>
#include <cstdint>

enum ProgressSide { ProgressSending, ProgressReceiving };

// What the transfer does now: moves, stands still (nothing came or left for a while), or
// waits for the user's answer or for the user to resume it.
enum ProgressMotion { ProgressMoving, ProgressStill, ProgressAwaitingAnswer, ProgressPaused };

struct ProgressFigures {
  ProgressSide side;
  uint32_t fileNumber, files, filesDone;
  uint64_t done, total;   // bytes; done holds what a resume found there, and finished files whole
  uint64_t speed;         // over the time the transfer moved; 0 while not known
  uint64_t fileLeft;      // the file under way: its bytes still to come and its own speed, as
  uint64_t fileSpeed;     //   its line shows them (0 when none is under way)
  ProgressMotion motion;
};

// done of total in whole per cents, at most 100 (0 of nothing).
int ShareInPercent(uint64_t done, uint64_t total);
// The time left: the file under way's, as its own line reckons it, and the bytes behind it at
// the transfer's speed; so where one file is left the two lines agree.
uint64_t ProgressSecondsLeft(const ProgressFigures& figures);
// Writes the line; returns the bar's per cent (of the bytes, or of the files when the
// transfer holds no bytes). Before the speed is known the line leaves it and the time out;
// standing still or waiting, it says so instead.
int ProgressOfAllText(char* line, size_t size, const ProgressFigures& figures);
// The ending of a line while the transfer does not move (", paused"), or "" while it moves.
const char* ProgressMotionText(ProgressMotion motion);
