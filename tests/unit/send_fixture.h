// Shared set-up of the sender's in-process tests: the program's windows, both channels
// faked as connected after a handshake, an empty SendList and queue, and a scratch folder.
#pragma once
#include <winsock2.h>
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class SendFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Full Windows path of a name below the scratch folder.
  std::string Path(const std::string& relative) const;
  void MakeFile(const std::string& relative, size_t size, DWORD attributes = 0);
  void MakeFolder(const std::string& relative);
  void QueueEntry(const std::string& path);
  std::vector<std::string> ListEntries() const;
  // The lines waiting in the CommandQueue, then empties it.
  std::vector<std::string> TakeLines();
  std::string LogText() const;
  // Between the cases of a table: closes the file being sent, empties the SenderState and the
  // SendList and puts the sender back to SendIdle.
  void StartOver();
  // Sets the four DIR2 1 slots the dispatcher fills.
  void AnswerExists(unsigned long long size, FILETIME writeTime, uint8_t attributes);
  // Answers the existing-file prompt with choice 0 to 3 (and "Apply to all files.") and OK.
  void Choose(int index, bool allFiles = false);
  // Types the text into the rename box, which is awaited, and presses OK.
  void TypeNewName(const char* text);

  std::string scratch;  // ends with a backslash
};

std::string ControlText(HWND control);
// The control's own visibility flag (the main window stays hidden in these tests).
bool Shown(HWND control);
FILETIME LocalTimeToUtc(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second,
                        WORD milliseconds = 0);
