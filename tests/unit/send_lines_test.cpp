// The sender's command lines, byte for byte, in the large-file and the old form.
#include "send_fixture.h"
#include "ground/app_state.h"
#include "send/send_lines.h"
#include "send/sender_state.h"
#include <cstring>

using Lines = std::vector<std::string>;

TEST_F(SendFixture, SendLinesInBothGenerations) {
  // The names, times and sizes are set once for the whole table, so a queue function that changed
  // any of them would break the rows after it.
  SenderStateClear();
  std::strcpy(Sender.RemoteFolder, "\\Data\\x");
  std::strcpy(Sender.RemoteName, "a b.txt");
  Sender.LocalTimes[0] = {0x11, 0xA1};
  Sender.LocalTimes[1] = {0x2222, 0xB2};
  // The second value has a leading zero to show the padding: large-file lines write 1D9, old ones
  // 000001D9.
  Sender.LocalTimes[2] = {0xDEADBEEF, 0x01D9};
  // This needs more than 32 bits: 1CBE991A14 in the large-file hex, plain decimal in the old form.
  Sender.LocalSize = 123456789012ULL;
  Sender.RemoteSize = 2048;
  Sender.SendVerifyLength = 2048;
  struct Case {
    const char* what;
    int largeFiles;
    uint8_t attributes;
    void (*queue)();
    std::string line;
  };
  // Old lines carry the attributes as one character, the bits plus 0x20: 0x21 becomes A and 0x02 a
  // double quote. Zero would give a space, and goes out as 0xA0 instead.
  const std::string old0 = std::string(1, '\xA0');
  const Case cases[] = {
      {"CREATE", 1, 0x21, QueueCreateLine,
       "CREATE 21 11 A1 2222 B2 DEADBEEF 1D9 1CBE991A14 \\Data\\x\\a b.txt"},
      {"CREATE without bits", 1, 0x00, QueueCreateLine,
       "CREATE 0 11 A1 2222 B2 DEADBEEF 1D9 1CBE991A14 \\Data\\x\\a b.txt"},
      {"old CREATE", 0, 0x21, QueueCreateLine,
       "CREATE A 00000011 000000A1 00002222 000000B2 DEADBEEF 000001D9 123456789012 "
       "\\Data\\x\\a b.txt"},
      {"old CREATE without bits", 0, 0x00, QueueCreateLine,
       "CREATE " + old0 + " 00000011 000000A1 00002222 000000B2 DEADBEEF 000001D9 123456789012 "
       "\\Data\\x\\a b.txt"},
      {"RESUME", 1, 0x02, QueueResumeLine,
       "RESUME 2 11 A1 2222 B2 DEADBEEF 1D9 1CBE991A14 800 \\Data\\x\\a b.txt"},
      {"old RESUME", 0, 0x02, QueueResumeLine,
       "RESUME \" 00000011 000000A1 00002222 000000B2 DEADBEEF 000001D9 123456789012       2048 "
       "\\Data\\x\\a b.txt"},
      {"VERIFY", 1, 0, QueueVerifyLine, "VERIFY 800 \\Data\\x\\a b.txt"},
      {"old VERIFY", 0, 0, QueueVerifyLine, "VERIFY       2048 \\Data\\x\\a b.txt"},
      {"DIR", 0, 0, QueueDirLine, "DIR \\Data\\x\\a b.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    App.PeerLargeFiles = c.largeFiles;
    Sender.LocalAttributes = c.attributes;
    c.queue();
    // TakeLines also has to empty the queue, or the next case would see this line again.
    EXPECT_EQ(TakeLines(), (Lines{c.line}));
  }

  App.PeerLargeFiles = 1;
  QueueMkdirLine(0x12, "\\Data");
  App.PeerLargeFiles = 0;
  // 0x12 plus 0x20 is the character 2, and the old form puts no space before the folder.
  QueueMkdirLine(0x12, "\\Data");
  QueueAbortAtLine(1572864);
  EXPECT_EQ(TakeLines(), (Lines{"MKDIR 12 \\Data", "MKDIR 2\\Data", "ABORT AT 1572864"}));
}
