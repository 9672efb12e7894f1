// Discovery: the datagram's form and what is dropped, the answering (only while waiting and
// visible, never larger than the query, a few a second per asker), the bounded list of VOKs
// found, and the connect dialog's list, which fills the host entry as typing would.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <cstring>
#include <string>
#include "test_program.h"
#include "ground/app_state.h"
#include "connection/connection.h"
#include "connection/discovery.h"
#include "connection/discovery_datagram.h"
#include "net/discovery_interfaces.h"
#include "net/socket_endpoint.h"

namespace {

// The mark and the version number, with the blank after them, so that the kind of datagram (QUERY
// or HERE) can be joined on directly.
const std::string Magic = "VOKFIND 1 ";

// Builds an announcement as a waiting VOK sends it: sixteen hex digits of instance, W for waiting,
// the command and data ports, "-" where a fingerprint could stand, and the name. The name comes
// last, so it may hold blanks, as in "two words".
std::string Here(const std::string& name, const std::string& instance = "00000000000000AB") {
  return Magic + "HERE " + instance + " W 9999 10000 - " + name + "\n";
}

TEST(DiscoveryDatagram, OnlyWellFormedDatagramsOfOursAreRead) {
  struct Case {
    std::string bytes;
    bool read;
  };
  const std::string fingerprint(64, 'a');
  // Zero bytes after the line are padding and are accepted as long as the whole stays within 512
  // bytes: the query line has 33 bytes, so 300 zeros make 333 and are read, while 500 make 533 and
  // are dropped. The line's newline may be missing. The control character row splits its literal
  // because "\x01b" would be read as one hex escape.
  const Case cases[] = {
      {Magic + "QUERY 0123456789ABCDEF\n" + std::string(300, '\0'), true},
      {Here("pc-one"), true},
      {Here("two words"), true},
      {Magic + "HERE 00000000000000AB - 1 65535 " + fingerprint + " pc\n", true},
      {Magic + "QUERY 0123456789ABCDEF", true},
      {std::string("VOKFIND"), false},                               // short
      {Magic + "QUERY 0123456789ABCDEF\n" + std::string(500, '\0'), false},  // over 512 bytes
      {"VOKFINE 1 QUERY 0123456789ABCDEF\n", false},                 // another magic
      {"VOKFIND 2 QUERY 0123456789ABCDEF\n", false},                 // another version
      {Magic + "QUERY 0123456789ABCDE\n", false},                    // instance too short
      {Magic + "QUERY 0123456789ABCDEG\n", false},
      {Magic + "QUERY 0123456789ABCDEF extra\n", false},
      {Magic + "ASK 0123456789ABCDEF\n", false},
      {Here("CON"), false},                                          // device name
      {Here("lpt1.txt"), false},
      {Here("a\x01" "b"), false},                                    // control character
      {Here("a\rb"), false},
      {Here(".."), false},
      {Here(". ."), false},
      {Here("a:b"), false},
      {Here(" "), false},
      {Here(""), false},
      {Here(std::string(255, 'n')), true},
      {Here(std::string(256, 'n')), false},                          // over-long
      {Magic + "HERE 00000000000000AB W 0 10000 - pc\n", false},      // port 0
      {Magic + "HERE 00000000000000AB W 9999 65536 - pc\n", false},
      {Magic + "HERE 00000000000000AB X 9999 10000 - pc\n", false},
      {Magic + "HERE 00000000000000AB W 9999 10000 abc pc\n", false}, // fingerprint neither hex nor -
      {Magic + "HERE 00000000000000AB W 9999 10000 -\n", false},      // no name
  };
  for (const Case& c : cases) {
    DiscoveryDatagram datagram;
    // The length goes along explicitly because padded datagrams contain NULs. Only the first 80
    // bytes are shown on a failure, which keeps the padding out of most of the message.
    EXPECT_EQ(DiscoveryDatagramRead(c.bytes.data(), int(c.bytes.size()), datagram), c.read) << c.bytes.substr(0, 80);
  }
}

TEST(DiscoveryDatagram, AnAnswerOfTheLongestNameFitsInAQuery) {
  // Zeroed first, so that the bytes behind the two memsets end the fingerprint and the name, as
  // EXPECT_STREQ below needs. In the form Here builds, these values come to 366 bytes.
  DiscoveryDatagram here = {};
  here.instance = 0xFEDCBA9876543210ull;
  here.waiting = true;
  here.commandPort = 9999;
  here.dataPort = 10000;
  std::memset(here.fingerprint, 'f', 64);
  std::memset(here.name, 'n', 255);
  char bytes[DiscoveryDatagramLimit];
  const int length = DiscoveryDatagramWrite(here, bytes, sizeof bytes);
  ASSERT_GT(length, 0);
  EXPECT_LE(length, DiscoveryQuerySize);
  DiscoveryDatagram read;
  ASSERT_TRUE(DiscoveryDatagramRead(bytes, length, read));
  EXPECT_EQ(read.instance, here.instance);
  EXPECT_STREQ(read.name, here.name);
  EXPECT_STREQ(read.fingerprint, here.fingerprint);
  // A query with nothing else set is still written at the full DiscoveryQuerySize; the check
  // above, that an answer is never longer, rests on that size.
  DiscoveryDatagram query = {};
  query.query = true;
  EXPECT_EQ(DiscoveryDatagramWrite(query, bytes, sizeof bytes), DiscoveryQuerySize);
}

// Makes the sender a received datagram would come with. The port needs htons, but inet_addr
// already returns the address in network byte order.
DiscoverySender From(const char* address, uint16_t port) {
  DiscoverySender from = {};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&from.address);
  v4->sin_family = AF_INET;
  v4->sin_port = htons(port);
  v4->sin_addr.s_addr = inet_addr(address);
  from.length = sizeof(sockaddr_in);
  return from;
}

TEST(DiscoveryRate, AFewAnswersASecondPerAskerHoweverManyPortsItUses) {
  // The counts outlive a single call and a single test, so they are cleared before each part and
  // again at the end.
  DiscoveryRateForget();
  // The time is passed in and stays fixed, so all the requests fall into the same second however
  // slowly the test runs.
  const DWORD now = 100000;
  int answered = 0;
  // Each answer allowed adds one. Only the port differs between the calls, so a count kept per
  // port would let all 20 through.
  for (uint16_t port = 1; port <= 20; ++port) answered += DiscoveryAnswerAllowed(From("10.0.0.9", port), now);
  EXPECT_EQ(answered, DiscoveryAnswersPerAddress);
  EXPECT_TRUE(DiscoveryAnswerAllowed(From("10.0.0.10", 1), now));        // another asker
  EXPECT_TRUE(DiscoveryAnswerAllowed(From("10.0.0.9", 1), now + 1000));  // a second later
  // Many askers together get no more than the whole limit.
  DiscoveryRateForget();
  answered = 0;
  for (int i = 0; i < 200; ++i) {
    const std::string address = "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250);
    answered += DiscoveryAnswerAllowed(From(address.c_str(), 5), now);
  }
  EXPECT_EQ(answered, DiscoveryAnswersPerSecond);
  DiscoveryRateForget();
}

class DiscoveryWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    StartProgramForTests();
    App.IdleRequested = 0;
  }
  void TearDown() override {
    ShowWindow(App.ConnectDialog, SW_HIDE);
    // Listing can also be started without the dialog, as the first test does, so hiding the dialog
    // is not enough to end it.
    DiscoveryListingStop();
  }
};

TEST_F(DiscoveryWindow, TheListOfFoundVoksIsBoundedAndOneLinePerVokAndAddress) {
  DiscoveryListingStart();
  for (int i = 0; i < 1000; ++i) {
    char instance[17];
    // Each datagram gets an instance of its own, from 1 to 1000, padded to the sixteen digits the
    // reader insists on; equal instances from this one address would share a line.
    std::snprintf(instance, sizeof instance, "%016X", i + 1);
    const std::string bytes = Here("pc", instance);
    DiscoveryDatagramArrived(bytes.data(), int(bytes.size()), From("10.0.0.5", 9999));
  }
  EXPECT_EQ(DiscoveryFoundCount(), DiscoveryFoundLimit);
  // A new listing begins empty, so the count of 2 below owes nothing to the thousand datagrams
  // before.
  DiscoveryListingStop();
  DiscoveryListingStart();
  const std::string bytes = Here("pc");
  // The same instance from the same address stays one entry however often it arrives; from another
  // address it becomes a second one.
  for (int i = 0; i < 5; ++i) DiscoveryDatagramArrived(bytes.data(), int(bytes.size()), From("10.0.0.5", 9999));
  DiscoveryDatagramArrived(bytes.data(), int(bytes.size()), From("10.0.0.6", 9999));
  EXPECT_EQ(DiscoveryFoundCount(), 2);
  // Its own announcements are not listed.
  char own[17];
  std::snprintf(own, sizeof own, "%016llX", static_cast<unsigned long long>(DiscoveryInstance()));
  const std::string mine = Here("me", own);
  DiscoveryDatagramArrived(mine.data(), int(mine.size()), From("10.0.0.7", 9999));
  EXPECT_EQ(DiscoveryFoundCount(), 2);
  // Instead of waiting, the test passes a time in the future: an entry noted just now then appears
  // at least DiscoveryFoundLifetime + 1 old, just past the age allowed.
  DiscoveryFoundForgetOlderThan(GetTickCount() + DiscoveryFoundLifetime + 1, DiscoveryFoundLifetime);
  EXPECT_EQ(DiscoveryFoundCount(), 0);
  DiscoveryListingStop();
  // Nothing is listed while the dialog is closed.
  DiscoveryDatagramArrived(bytes.data(), int(bytes.size()), From("10.0.0.5", 9999));
  EXPECT_EQ(DiscoveryFoundCount(), 0);
}

TEST_F(DiscoveryWindow, TheDialogListsWhatAnswersAndAChosenLineFillsTheHostEntry) {
  OpenConnectDialog();
  ASSERT_TRUE(IsWindowVisible(App.ConnectDialog));
  EXPECT_TRUE(DiscoveryListing());
  const std::string bytes = Here("other-pc");
  DiscoveryDatagramArrived(bytes.data(), int(bytes.size()), From("10.0.0.5", 9999));
  ASSERT_EQ(DiscoveryFoundCount(), 1);
  // The dialog puts what was found into its list box on this timer message, sent here directly
  // rather than waited for.
  SendMessageA(App.ConnectDialog, WM_TIMER, 1, 0);
  ASSERT_EQ(SendMessageA(ConnectControls.FoundList, LB_GETCOUNT, 0, 0), 1);
  char line[400] = {};
  SendMessageA(ConnectControls.FoundList, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(line));
  EXPECT_EQ(std::string(line).substr(0, 9), "other-pc ");
  EXPECT_NE(std::string(line).find("10.0.0.5"), std::string::npos);
  EXPECT_NE(std::string(line).find("waiting untrusted"), std::string::npos);
  // LB_SETCURSEL does not notify the parent, so the LBN_SELCHANGE that a click would cause is sent
  // by hand.
  SendMessageA(ConnectControls.FoundList, LB_SETCURSEL, 0, 0);
  SendMessageA(App.ConnectDialog, WM_COMMAND, MAKEWPARAM(0, LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(ConnectControls.FoundList));
  char host[64] = {};
  GetWindowTextA(ConnectControls.HostEntry, host, sizeof host);
  EXPECT_STREQ(host, "10.0.0.5");
  EXPECT_TRUE(IsWindowVisible(App.ConnectDialog));  // connecting is the user's next step
  // Hiding the dialog is enough to end the listing it began when it opened.
  ShowWindow(App.ConnectDialog, SW_HIDE);
  EXPECT_FALSE(DiscoveryListing());
}

TEST_F(DiscoveryWindow, TheColumnsOfTheListLineUpWhateverTheAddresses) {
  OpenConnectDialog();
  const std::string bytes = Here("pc");
  DiscoveryDatagramArrived(bytes.data(), int(bytes.size()), From("10.0.0.5", 9999));
  const std::string other = Here("other-pc");
  DiscoveryDatagramArrived(other.data(), int(other.size()), From("10.0.0.6", 9999));
  // Copying a found entry keeps its other fields valid. The new instance and address make it a
  // third line, and it is noted directly because From builds only IPv4 senders. Its address has 28
  // characters against the 8 of 10.0.0.5.
  DiscoveryFound linkLocal = DiscoveryFoundAt(0);
  std::strcpy(linkLocal.address, "fe80::7caf:c9ff:fe01:ee8c%12");  // longer than any column of before
  linkLocal.instance = 0xCD;
  DiscoveryFoundNote(linkLocal);
  SendMessageA(App.ConnectDialog, WM_TIMER, 1, 0);
  ASSERT_EQ(SendMessageA(ConnectControls.FoundList, LB_GETCOUNT, 0, 0), 3);
  size_t column = std::string::npos;
  for (int i = 0; i < 3; ++i) {
    char line[400] = {};
    SendMessageA(ConnectControls.FoundList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
    const size_t at = std::string(line).find(" waiting untrusted");
    ASSERT_NE(at, std::string::npos) << line;
    // The first line only sets the column; each later line is compared with the one before it.
    if (i > 0) EXPECT_EQ(at, column) << line;
    column = at;
    EXPECT_LT(std::strlen(line), 60u) << line;  // within the list's 65 characters
  }
}

TEST_F(DiscoveryWindow, TabReachesTheListAndTheArrowKeysChooseALine) {
  OpenConnectDialog();
  ASSERT_TRUE(IsWindowVisible(App.ConnectDialog));
  for (const char* address : {"10.0.0.5", "10.0.0.6"}) {
    const std::string bytes = Here("other-pc");
    DiscoveryDatagramArrived(bytes.data(), int(bytes.size()), From(address, 9999));
  }
  SendMessageA(App.ConnectDialog, WM_TIMER, 1, 0);
  ASSERT_EQ(SendMessageA(ConnectControls.FoundList, LB_GETCOUNT, 0, 0), 2);
  SetFocus(ConnectControls.CancelButton);
  // A high word of 1 and no control handle mark the command as coming from an accelerator key.
  // From the Cancel button it moves the focus to the list.
  SendMessageA(App.ConnectDialog, WM_COMMAND, MAKEWPARAM(40009, 1), 0);
  ASSERT_EQ(GetFocus(), ConnectControls.FoundList);
  char host[64] = {};
  for (const char* expected : {"10.0.0.5", "10.0.0.6"}) {
    // Unlike LB_SETCURSEL, a key handled by the list box does notify the dialog, so the host entry
    // follows by itself. With no line chosen yet, the first Down lands on the first line.
    SendMessageA(ConnectControls.FoundList, WM_KEYDOWN, VK_DOWN, 0);
    GetWindowTextA(ConnectControls.HostEntry, host, sizeof host);
    EXPECT_STREQ(host, expected);
  }
  SendMessageA(ConnectControls.FoundList, WM_KEYDOWN, VK_UP, 0);
  GetWindowTextA(ConnectControls.HostEntry, host, sizeof host);
  EXPECT_STREQ(host, "10.0.0.5");
}

TEST(DiscoveryInterfaces, AnInterfaceOfThisPcIsFound) {
  DiscoveryInterface list[DiscoveryInterfaceLimit];
  const int count = DiscoveryInterfacesList(list);
  // An entry must offer an IPv4 broadcast address or an IPv6 interface index, since one with
  // neither gives no way to send a query. How many there are depends on the machine, so the count
  // is only recorded in the test report.
  for (int i = 0; i < count; ++i) EXPECT_TRUE(list[i].broadcastV4 != 0 || list[i].indexV6 != 0);
  RecordProperty("interfaces", count);
}

}  // namespace
