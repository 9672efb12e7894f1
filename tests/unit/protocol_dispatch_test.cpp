// The command dispatcher fed through ReceiveCommandBytes on a faked connected CommandChannel:
// framing, the handshake rules, the reply slots and the stop / go-on handling of bad lines.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <initializer_list>
#include "ground/app_state.h"
#include "ground/log.h"
#include "connection/command_queue.h"
#include "net/socket_endpoint.h"
#include "program/command_dispatch.h"
#include "receive/receive_path.h"
#include "receive/receive_state.h"
#include "send/sender_state.h"

namespace {

// Fakes a connected channel without a network: a test puts bytes into the receive buffer, lets the
// dispatcher run and reads the outcome from App, Sender, Receiver and the log. All of these are
// globals, so they are reset on both sides of a test, and tests with a table call TearDown and
// SetUp themselves to give each row a new connection.
class ProtocolDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    App.Language = LanguageEnglish;
    App.IdleRequested = 0;
    App.HelloReceived = 0;
    App.BaseTimeReceived = 0;
    App.PeerLargeFiles = 0;
    App.UsePeerFolder = 0;
    memset(&Log, 0, sizeof Log);
    SenderStateClear();
    ReceiveStateClear();
    // -1 means that no reply has come; 0 would not do, since it is itself a reply, as in "VERIFY2
    // 0". Set after SenderStateClear, so that the clearing cannot overwrite it.
    Sender.DirReply = Sender.CreateReply = Sender.CloseReply = Sender.VerifyReply = -1;
    CommandLineBufferDiscard();
    CommandQueueDiscard();
    // Freed before the memset below, which would wipe the only pointer to it.
    free(CommandChannel.receiveBuffer);
    memset(&CommandChannel, 0, sizeof CommandChannel);
    // The memset leaves 0 here, which is not the value Winsock uses for no socket.
    CommandChannel.socket = INVALID_SOCKET;
    CommandChannel.state = Connected;
    CommandChannel.remoteAddressV4.sin_family = AF_INET;
    CommandChannel.remoteAddressV4.sin_port = htons(9999);
    CommandChannel.remoteAddressV4.sin_addr.s_addr = htonl(0x7F000001);
    DataChannel.sendLength = 0;
  }
  void TearDown() override {
    CommandLineBufferDiscard();
    CommandQueueDiscard();
    free(CommandChannel.receiveBuffer);
    memset(&CommandChannel, 0, sizeof CommandChannel);
    CommandChannel.socket = INVALID_SOCKET;
    DataChannel.sendLength = 0;
    SenderStateClear();
    ReceiveStateClear();
    App.IdleRequested = App.HelloReceived = App.BaseTimeReceived = App.PeerLargeFiles = 0;
  }

  // One read notification's worth of bytes, as the socket layer hands them over, and the
  // slices the main loop gives to any lines that had to wait (a first HELLO may take longer
  // than a slice: it loads what plays the sound of a connection).
  void Feed(const std::string& bytes) {
    FeedOneRead(bytes);
    while (CommandLinesWaiting()) CommandLinesContinue();
  }
  // Hands over one read and leaves any waiting lines alone, so that a test can look at the state
  // between two slices.
  void FeedOneRead(const std::string& bytes) {
    uint32_t held = CommandChannel.receiveLength;
    // Bytes still held stay in front of the new ones. The extra byte keeps the size above zero,
    // since a realloc to zero may free the buffer.
    CommandChannel.receiveBuffer =
        static_cast<char*>(realloc(CommandChannel.receiveBuffer, held + bytes.size() + 1));
    memcpy(CommandChannel.receiveBuffer + held, bytes.data(), bytes.size());
    CommandChannel.receiveLength = held + static_cast<uint32_t>(bytes.size());
    ReceiveCommandBytes(CommandChannel.receiveLength);
  }
  // The NUL is added as a counted character; appending the literal "\0" would add nothing.
  static std::string Line(const std::string& text) { return text + std::string(1, '\0'); }

  // Goes through the handshake in the order the dispatcher demands, LARGEFILE and BASETIME before
  // HELLO, then empties the log so that a test finds only its own lines there. Without LARGEFILE
  // the peer counts as an old one, whose DIR2 and MKDIR lines have another form.
  void Connect(bool largeFiles) {
    Feed((largeFiles ? Line("LARGEFILE") : "") + Line("BASETIME 1A2B3C4D 01D2E3F4") + Line("HELLO peer"));
    ASSERT_EQ(App.HelloReceived, 1);
    ASSERT_EQ(App.IdleRequested, 0);
    memset(&Log, 0, sizeof Log);
  }
  static bool Logged(const std::string& text) { return strstr(Log.LogBuffer, text.c_str()) != nullptr; }
};

TEST_F(ProtocolDispatch, LinesAreCutAtTheirNulAcrossReads) {
  Connect(true);
  Feed(Line("CREATE2 5") + Line("CLOSE 3") + "CREATE2");
  EXPECT_EQ(Sender.CreateReply, 5);
  EXPECT_EQ(Sender.CloseReply, 3);
  // The 7 characters of the unfinished "CREATE2" wait in the line buffer, while the channel's own
  // buffer is already empty.
  EXPECT_EQ(CommandLineBufferLength(), 7u);
  EXPECT_EQ(CommandChannel.receiveLength, 0u);
  Feed(" 7");
  EXPECT_EQ(Sender.CreateReply, 5);
  // A lone NUL ends the line put together from two reads, "CREATE2" and " 7".
  Feed(Line(""));
  EXPECT_EQ(Sender.CreateReply, 7);
  EXPECT_EQ(CommandLineBufferLength(), 0u);
  EXPECT_EQ(App.IdleRequested, 0);
}

TEST_F(ProtocolDispatch, LineOf8191BytesIsDispatchedAnd8192EndsTheConnection) {
  Connect(true);
  // "CREATE2 4" has 9 characters, so 8182 spaces bring the line to 8191 without its NUL.
  std::string longest = "CREATE2 4" + std::string(8191 - 9, ' ');
  Feed(Line(longest));
  EXPECT_EQ(Sender.CreateReply, 4);
  EXPECT_EQ(App.IdleRequested, 0);

  Feed(Line(longest + " ") + Line("CREATE2 9"));
  EXPECT_EQ(App.IdleRequested, 1);
  EXPECT_EQ(Sender.CreateReply, 4);  // neither the long line nor the one behind it
}

TEST_F(ProtocolDispatch, BytesWithoutNulStayBoundedOnce8192AreHeld) {
  Connect(true);
  Feed(std::string(8191, 'x'));
  EXPECT_EQ(App.IdleRequested, 0);
  Feed("y");
  EXPECT_EQ(App.IdleRequested, 1);
  // Two million more bytes after the connection was given up: they must be dropped, not gathered.
  for (int i = 0; i < 20; ++i) Feed(std::string(100000, 'z'));
  EXPECT_LE(CommandLineBufferLength(), 8192u);
  EXPECT_EQ(CommandChannel.receiveLength, 0u);
  // The NUL would end the overlong line and make the next one look whole; it still must not be
  // dispatched.
  Feed(Line("") + Line("CREATE2 1"));
  EXPECT_EQ(Sender.CreateReply, -1);
}

TEST_F(ProtocolDispatch, ChannelNotConnectedOrShortBufferIsRefused) {
  CommandChannel.state = Connecting;
  Feed(Line("LARGEFILE"));
  EXPECT_EQ(CommandChannel.lastError, ErrorWrongState);
  EXPECT_EQ(App.IdleRequested, 1);
  EXPECT_EQ(App.PeerLargeFiles, 0);

  // Cleared so that the second refusal has to raise it anew.
  App.IdleRequested = 0;
  CommandChannel.state = Connected;
  // Claims one byte more than the buffer holds.
  ReceiveCommandBytes(CommandChannel.receiveLength + 1);
  EXPECT_EQ(CommandChannel.lastError, ErrorWrongState);
  EXPECT_EQ(App.IdleRequested, 1);
}

TEST_F(ProtocolDispatch, HandshakeLinesAndWhatComesBeforeHello) {
  // Commands other than the handshake's are dropped before HELLO without ending the connection,
  // and the handshake lines behind them still count. BASETIME carries the low half first, in hex,
  // and a half may have fewer than 8 digits: 1D2E3F4 is read as 0x01D2E3F4.
  Feed(Line("ECHO early") + Line("CREATE2 5") + Line("LARGEFILE") + Line("BASETIME 1A2B3C4D 1D2E3F4"));
  EXPECT_EQ(App.PeerLargeFiles, 1);
  EXPECT_EQ(App.BaseTimeReceived, 1);
  EXPECT_EQ(App.PeerBaseTime.dwLowDateTime, 0x1A2B3C4Du);
  EXPECT_EQ(App.PeerBaseTime.dwHighDateTime, 0x01D2E3F4u);
  EXPECT_EQ(Sender.CreateReply, -1);
  EXPECT_FALSE(Logged("early"));
  // The name loses the spaces around it, while ECHO loses only the one space behind the command:
  // the second space and the trailing one reach the log.
  Feed(Line("HELLO  somebody  ") + Line("ECHO  host>a message "));
  EXPECT_EQ(App.HelloReceived, 1);
  EXPECT_STREQ(App.PeerName, "somebody");
  EXPECT_TRUE(Logged("Connected with somebody [127.0.0.1]\r\n"));
  EXPECT_FALSE(Logged("4GB"));
  EXPECT_TRUE(Logged("\r\n host>a message \r\n"));
  EXPECT_EQ(App.IdleRequested, 0);
}

// A peer's message is one log line, whatever control characters it carries; a double-byte
// character keeps both its bytes.
TEST_F(ProtocolDispatch, EchoTextBecomesExactlyOneLogLine) {
  Connect(true);
  Feed(Line("ECHO host>one\r\ntwo\nthree\rfour\tfive\x01\x1F end") + Line("ECHO host>\x83\x5C\x95\x5C"));
  // Each control character becomes one space, so CR LF leaves two, and the two behind "five" join
  // the space before "end" to make three. The trail byte 0x5C is also the ASCII backslash and must
  // stay as it is.
  EXPECT_STREQ(Log.LogBuffer, "host>one  two three four five   end\r\nhost>\x83\x5C\x95\x5C\r\n");
  EXPECT_EQ(App.IdleRequested, 0);
}

// A message that ends in a lead byte of code page 932 with no trail byte keeps the log's line
// end whole: the lone byte is blanked; a whole character before it stays.
TEST_F(ProtocolDispatch, EchoEndingInALoneLeadByteJapanese) {
  // Which bytes are lead bytes depends on the system's ANSI code page, so elsewhere 0x95 would not
  // be one.
  if (GetACP() != 932) GTEST_SKIP() << "needs code page 932 (run under a Japanese locale)";
  Connect(true);
  // Left in place, the lone 0x95 would pair with the CR that follows it in the log.
  Feed(Line("ECHO host>\x95\x5C\x95") + Line("ECHO host>\x95\x5C"));
  EXPECT_STREQ(Log.LogBuffer, "host>\x95\x5C \r\nhost>\x95\x5C\r\n");
}

TEST_F(ProtocolDispatch, PeerWithoutLargeFileGetsThe4GbLineAndOneWithoutBaseTimeIsTooOld) {
  // The name equals the address, so the log shows it once, without the brackets that follow
  // another name.
  Feed(Line("BASETIME 0 0") + Line("HELLO 127.0.0.1"));
  EXPECT_EQ(App.HelloReceived, 1);
  EXPECT_TRUE(Logged("Connected with 127.0.0.1\r\n"));
  EXPECT_TRUE(Logged("Since the remote host is using earlier version, files larger than 4GB cannot be handled."));

  TearDown();
  SetUp();
  Feed(Line("LARGEFILE") + Line("HELLO old"));
  EXPECT_EQ(App.HelloReceived, 0);
  EXPECT_EQ(App.IdleRequested, 1);
  EXPECT_TRUE(Logged("The program version which the remote host is using is too old."));
  // The refusal is told to the user but not counted among the errors.
  EXPECT_EQ(Log.ErrorCount, 0);
}

TEST_F(ProtocolDispatch, UnusablePeerNamesBecomeTheAddress) {
  // The name may become a folder, so what Windows cannot use as one is replaced: dots alone,
  // separators, wildcards, control characters, and device names in either case, also with an
  // extension. "console" only begins like a device and stays.
  struct {
    const char* hello;
    const char* peerName;
  } cases[] = {
      {"HELLO ..", "127.0.0.1"},       {"HELLO .", "127.0.0.1"},
      {"HELLO a:b", "127.0.0.1"},      {"HELLO a\\b", "127.0.0.1"},
      {"HELLO a|b", "127.0.0.1"},      {"HELLO con", "127.0.0.1"},
      {"HELLO COM1.txt", "127.0.0.1"}, {"HELLO tab\there", "127.0.0.1"},
      {"HELLO . .", "127.0.0.1"},      {"HELLO .. .", "127.0.0.1"},
      {"HELLO ...", "127.0.0.1"},      {"HELLO ....", "127.0.0.1"},
      {"HELLO a.", "a."},              {"HELLO console", "console"},
      {"HELLO COM0", "127.0.0.1"},     {"HELLO a*", "127.0.0.1"},
      {"HELLO CONOUT$", "127.0.0.1"},  {"HELLO conin$.x", "127.0.0.1"},
      // An empty or blank name would put the peer's files straight into the SaveToFolder.
      {"HELLO ", "127.0.0.1"},         {"HELLO   ", "127.0.0.1"},
      {"HELLO \t", "127.0.0.1"},
  };
  for (const auto& c : cases) {
    // Each name needs a new connection, because a second HELLO ends the one it comes on.
    TearDown();
    SetUp();
    Feed(Line("BASETIME 0 0") + Line(c.hello));
    EXPECT_EQ(App.HelloReceived, 1) << c.hello;
    EXPECT_STREQ(App.PeerName, c.peerName) << c.hello;
  }
  TearDown();
  SetUp();
  Feed(Line("BASETIME 0 0") + Line("HELLO " + std::string(255, 'n')));
  EXPECT_EQ(strlen(App.PeerName), 255u);
  TearDown();
  SetUp();
  // One character past the longest name: it is replaced by the address as a whole, not cut to 255.
  Feed(Line("BASETIME 0 0") + Line("HELLO " + std::string(256, 'n')));
  EXPECT_STREQ(App.PeerName, "127.0.0.1");
}

TEST_F(ProtocolDispatch, IPv6AddressAsPeerFolderIsFolderSafeButShownAsItIs) {
  // A blank name, one with a colon, and the address itself given as a name all end in the same
  // folder name.
  for (const char* hello : {"HELLO  ", "HELLO a:b", "HELLO fe80::1%4"}) {
    SCOPED_TRACE(hello);
    TearDown();
    SetUp();
    // SetUp filled in an IPv4 address; without its family the IPv6 one below is the channel's
    // address, as the assertion on RemoteAddressText confirms.
    CommandChannel.remoteAddressV4.sin_family = 0;
    sockaddr_in6& v6 = CommandChannel.remoteAddressV6;
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(9999);
    v6.sin6_addr.s6_addr[0] = 0xFE;
    v6.sin6_addr.s6_addr[1] = 0x80;
    v6.sin6_addr.s6_addr[15] = 1;
    v6.sin6_scope_id = 4;
    ASSERT_STREQ(RemoteAddressText(CommandChannel), "fe80::1%4");
    Feed(Line("BASETIME 0 0") + Line(hello));
    // A colon and a percent sign cannot both stay in a folder name taken from an address: each ':'
    // becomes '-' and '%' becomes '_'. The log keeps the real address.
    EXPECT_STREQ(App.PeerName, "fe80--1_4");
    EXPECT_TRUE(Logged("Connected with fe80::1%4\r\n"));
    strcpy(App.SaveToFolder, "C:\\Recv\\");
    App.UsePeerFolder = 1;
    ASSERT_TRUE(ResolveReceivePath("\\a.txt"));
    EXPECT_STREQ(Receiver.ReceivePath, "C:\\Recv\\fe80--1_4\\a.txt");
    App.UsePeerFolder = 0;
    // SetUp does not clear this folder, so it would reach the tests that follow.
    App.SaveToFolder[0] = 0;
  }
}

TEST_F(ProtocolDispatch, StopErrorsEndDispatchingOfTheRead) {
  struct {
    const char* name;
    bool afterHello;
    bool abortPending;
    bool abortRequested;
    const char* line;
  } cases[] = {
      {"second HELLO", true, false, false, "HELLO again"},
      {"LARGEFILE after HELLO", true, false, false, "LARGEFILE"},
      {"BASETIME after HELLO", true, false, false, "BASETIME 1 2"},
      {"second BASETIME", false, false, false, "BASETIME 3 4"},
      {"second LARGEFILE", false, false, false, "LARGEFILE"},
      {"ABORT AT while pending", true, true, false, "ABORT AT 10"},
      {"ABORT AT without number", true, false, false, "ABORT AT x"},
      {"second ABORT REQUEST", true, false, true, "ABORT REQUEST"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    if (c.afterHello) {
      Connect(true);
    } else {
      // The rows before HELLO start with both handshake lines told, so that the row's own line is
      // the repeated one.
      Feed(Line("LARGEFILE") + Line("BASETIME 1 2"));
    }
    Receiver.AbortPending = c.abortPending;
    Sender.AbortRequested = c.abortRequested;
    // All three lines come in one read. CREATE2 would fill its slot and HELLO would finish the
    // handshake if dispatching went on behind the bad line.
    Feed(Line(c.line) + Line("CREATE2 7") + Line("HELLO late"));
    EXPECT_EQ(App.IdleRequested, 1) << c.name;
    EXPECT_EQ(Sender.CreateReply, -1) << c.name;
    // Checked only for the rows before HELLO, since Connect has already set it for the others.
    if (!c.afterHello) EXPECT_EQ(App.HelloReceived, 0) << c.name;
  }
}

TEST_F(ProtocolDispatch, MalformedRepliesGoOnWithTheNextLine) {
  // largeFiles chooses the form the line is read in. The old DIR2 ends in an attribute character,
  // here 0x28, whose bit 0x08 is refused; the old MKDIR begins with one, here 0xA0, which is
  // refused for folders.
  struct {
    bool largeFiles;
    std::string line;
  } cases[] = {
      {true, "DIR2 3"},
      {true, "DIR2 1 1 2 3"},
      {false, "DIR2 1 00000001 00000002         10 \x28"},
      {true, "VERIFY2 2"},
      {true, "VERIFY2 0 KJJJDODGEHAGIBGKLKDOCFHBHIFAMCGMJMNANIJq"},
      {true, "VERIFY2 0"},
      {true, "CREATE2 x"},
      {true, "CLOSE "},
      {false, "MKDIR \xA0\\folder"},
      {true, "MKDIR 20 \\folder"},
      {true, "MKDIR 10 folder"},
      {true, "MKDIR zz \\folder"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    Connect(c.largeFiles);
    // Unlike after a stop error, the line behind the bad one is still carried out, although the
    // end of the connection has been asked for.
    Feed(Line(c.line) + Line("CLOSE 6"));
    EXPECT_EQ(App.IdleRequested, 1) << c.line;
    EXPECT_EQ(Sender.CloseReply, 6) << c.line;
    // The sender acts on a slot once it leaves its preset: a refused line must not set it.
    EXPECT_EQ(Sender.DirReply, -1) << c.line;
    EXPECT_EQ(Sender.VerifyReply, -1) << c.line;
  }
}

TEST_F(ProtocolDispatch, RepliesFillTheSendersSlots) {
  Connect(true);
  // The new form has the time's low and high halves, the size and the attributes, all in hex:
  // 1000000000 is 0x1000000000, beyond 32 bits, and 7F is cut to the bits in 0x27.
  Feed(Line("DIR2 1 1A2B 3C 1000000000 7F"));
  EXPECT_EQ(Sender.DirReply, 1);
  EXPECT_EQ(Sender.RemoteWriteTime.dwLowDateTime, 0x1A2Bu);
  EXPECT_EQ(Sender.RemoteWriteTime.dwHighDateTime, 0x3Cu);
  EXPECT_EQ(Sender.RemoteSize, 0x1000000000ull);
  EXPECT_EQ(Sender.RemoteAttributes, 0x27);
  Feed(Line("DIR2 2") + Line("CREATE2 -3") + Line("VERIFY2 1"));
  EXPECT_EQ(Sender.DirReply, 2);
  EXPECT_EQ(Sender.CreateReply, -3);
  EXPECT_EQ(Sender.VerifyReply, 1);
  Feed(Line("VERIFY2 0 KJJJDODGEHAGIBGKLKDOCFHBHIFAMCGMJMNANIJN"));
  EXPECT_EQ(Sender.VerifyReply, 0);
  EXPECT_EQ(Sender.RemoteDigest[0], 0xA9);
  EXPECT_EQ(Sender.RemoteDigest[19], 0x9D);
  // None of these ends the connection. The trailing space makes "LARGEFILE " another line than the
  // LARGEFILE that is refused after HELLO.
  Feed(Line("VERIFYSTOP ") + Line("LARGEFILE ") + Line("DIR2") + Line("UNKNOWN 1"));
  EXPECT_EQ(App.IdleRequested, 0);

  // 500 bytes read from the file but not sent yet: an abort request discards them and counts them
  // as unread again, 1000 + 500 = 1500.
  DataChannel.sendLength = 500;
  Sender.BytesToRead = 1000;
  Feed(Line("ABORT REQUEST") + Line("ABORT AT 12345678901") + Line("ABORT DONE"));
  EXPECT_EQ(Sender.AbortRequested, 1);
  EXPECT_EQ(Sender.BytesToRead, 1500u);
  EXPECT_EQ(DataChannel.sendLength, 0u);
  EXPECT_EQ(Receiver.AbortPending, 1);
  // Decimal, unlike DIR2's fields, and too large for 32 bits.
  EXPECT_EQ(Receiver.AbortAt, 12345678901ull);
  EXPECT_EQ(Sender.AbortDone, 1);
  EXPECT_EQ(App.IdleRequested, 0);
}

TEST_F(ProtocolDispatch, OldPeersDirReplyCarriesAnAttributeCharacter) {
  struct {
    char attribute;
    uint8_t bits;
  } cases[] = {{'\xA0', 0x00}, {'\x23', 0x03}, {'\x41', 0x21}};
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    Connect(false);
    // The old form pads its size with spaces and writes it in decimal, so 42 is forty-two and not
    // 0x42.
    Feed(Line(std::string("DIR2 1 0000ABCD 00001234         42 ") + c.attribute));
    EXPECT_EQ(App.IdleRequested, 0);
    EXPECT_EQ(Sender.DirReply, 1);
    EXPECT_EQ(Sender.RemoteSize, 42u);
    EXPECT_EQ(Sender.RemoteWriteTime.dwLowDateTime, 0xABCDu);
    EXPECT_EQ(Sender.RemoteAttributes, c.bits);
  }
}

// One read's worth of lines that cost more than a slice: the rest waits, the socket is not
// read meanwhile, and the later slices answer every line in the order it came.
TEST_F(ProtocolDispatch, LinesBeyondASliceWaitWithReadingHeldAndKeepTheirOrder) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) + "vok_slices_" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  HANDLE present = CreateFileA((folder + "p").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(present);
  strcpy(App.SaveToFolder, folder.c_str());
  Connect(true);

  std::string bytes, expected;
  // Stops 32 bytes short of the growth step, so that the last line added still fits into one read.
  for (int i = 0; bytes.size() < ReceiveGrowth - 32; ++i) {
    // Every fifth request names the file that exists, so the replies run 1, 0, 0, 0, 0, 1 and a
    // lost or swapped line is likely to break the pattern.
    bool exists = i % 5 == 0;
    bytes += Line(exists ? "DIR \\p" : "DIR \\m" + std::to_string(i));
    expected += exists ? "1" : "0";
  }
  // Not Feed, which would work off the waiting lines before they could be looked at.
  FeedOneRead(bytes);
  EXPECT_TRUE(CommandLinesWaiting());
  EXPECT_TRUE(CommandChannel.lent & HeldReading);
  int slices = 1;
  // The bound ends the loop if a slice makes no progress.
  while (CommandLinesWaiting() && slices < 100000) {
    CommandLinesContinue();
    ++slices;
  }
  EXPECT_GT(slices, 2);
  EXPECT_FALSE(CommandChannel.lent & HeldReading);
  EXPECT_EQ(CommandLineBufferLength(), 0u);

  std::string replies;
  // The queue holds the replies one after the other, each with its NUL; the character behind "DIR2
  // " is the answer, and '?' marks anything that is not a DIR2 line.
  for (const char* at = CommandQueue.queuedBytes; at < CommandQueue.queuedBytes + CommandQueue.queuedLength;
       at += strlen(at) + 1)
    replies += strncmp(at, "DIR2 ", 5) == 0 ? at[5] : '?';
  EXPECT_EQ(replies, expected);
  EXPECT_EQ(App.IdleRequested, 0);

  // A connection that ended meanwhile takes the waiting lines with it.
  FeedOneRead(bytes);
  ASSERT_TRUE(CommandLinesWaiting());
  // One more slice on a closed channel must drop the lines, or a loop that runs while lines wait
  // would not end.
  CommandChannel.state = Closed;
  CommandLinesContinue();
  EXPECT_FALSE(CommandLinesWaiting());

  App.SaveToFolder[0] = 0;
  DeleteFileA((folder + "p").c_str());
  RemoveDirectoryA(folder.c_str());
}

}  // namespace
