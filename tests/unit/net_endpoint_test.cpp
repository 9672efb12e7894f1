// The socket endpoint on real loopback sockets inside the test process: the dual-stack
// listening socket and IPv4 peers, accept and adoption, the per-notification read limit,
// refused connects, close and failure events, late notifications of closed sockets, the tick's
// look for lost peers, the lending of a direction to a worker, registration and the speed
// history.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include <initializer_list>
#include "ground/app_state.h"
#include "ground/log.h"
#include "net/socket_endpoint.h"

namespace {

struct Seen {
  std::vector<uint32_t> receiveCounts;
  int accepts = 0;
  int closes = 0;
  int connects = 0;
  bool consume = true;
  SocketEndpoint* adoptInto = nullptr;
};
Seen seen;

void OnClose() { ++seen.closes; }
void OnConnect() { ++seen.connects; }
void OnAccept(SOCKET socket) {
  ++seen.accepts;
  if (!seen.adoptInto) return;
  EndpointReset(*seen.adoptInto);
  EndpointAdopt(*seen.adoptInto, socket);
}
void OnReceive(uint32_t count) {
  seen.receiveCounts.push_back(count);
  if (seen.consume) EndpointConsume(CommandChannel, count);
}

bool PumpUntil(bool (*done)(), DWORD milliseconds = 5000) {
  DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > milliseconds) return false;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(1);
  }
  return true;
}

// Waits until Winsock has queued a notification for the socket, without handling it.
bool NotificationQueuedFor(SOCKET socket, DWORD milliseconds = 5000) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG message;
    UINT last = SocketNotifyFirst + SocketNotifyCount - 1;
    if (PeekMessageA(&message, NotificationWindow(), SocketNotifyFirst, last, PM_NOREMOVE) &&
        static_cast<SOCKET>(message.wParam) == socket)
      return true;
    if (GetTickCount() - start > milliseconds) return false;
    Sleep(1);
  }
}

// Waits until the socket holds at least `count` unread bytes, without handling notifications.
bool SocketHolds(SOCKET socket, u_long count, DWORD milliseconds = 5000) {
  DWORD start = GetTickCount();
  for (;;) {
    u_long waiting = 0;
    if (ioctlsocket(socket, FIONREAD, &waiting) == 0 && waiting >= count) return true;
    if (GetTickCount() - start > milliseconds) return false;
    Sleep(1);
  }
}

// Removes every queued socket notification, as if Winsock had never posted them.
void DropQueuedNotifications() {
  MSG message;
  UINT last = SocketNotifyFirst + SocketNotifyCount - 1;
  while (PeekMessageA(&message, NotificationWindow(), SocketNotifyFirst, last, PM_REMOVE)) {
  }
}

void ResetFromPeer(SOCKET client) {
  linger abortive = {1, 0};
  setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive), sizeof abortive);
  closesocket(client);
}

uint16_t BoundPort(const SocketEndpoint& endpoint) {
  sockaddr_in6 address = {};
  int length = sizeof address;
  getsockname(endpoint.socket, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin6_port);
}

SOCKET ConnectClient(uint16_t port, const char* host = "127.0.0.1") {
  addrinfo hints = {};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  getaddrinfo(host, nullptr, &hints, &list);
  SOCKET client = socket(list->ai_family, SOCK_STREAM, 0);
  reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_port = htons(port);
  connect(client, list->ai_addr, static_cast<int>(list->ai_addrlen));
  freeaddrinfo(list);
  return client;
}

class NetEndpoint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(SocketLayerStart(), 1);
    // The layer's one-second timer moves this second's byte counts into the history whenever
    // the pumps below happen to meet it; the history is tested with WM_TIMER sent by hand.
    KillTimer(NotificationWindow(), 1);
  }
  void SetUp() override {
    App.Language = LanguageEnglish;
    memset(&Log, 0, sizeof Log);
    seen = Seen();
    EndpointInit(CommandChannel, OnClose, OnAccept, OnConnect, OnReceive);
    EndpointInit(DataChannel, OnClose, OnAccept, OnConnect, OnReceive);
  }
  void TearDown() override {
    EndpointReset(DataChannel);
    EndpointReset(CommandChannel);
    EndpointDestroy(CommandChannel);
    EndpointDestroy(DataChannel);
  }
  // Listens on an ephemeral port and adopts the first connection into the same endpoint.
  SOCKET AcceptedClient(const char* host = "127.0.0.1") {
    EXPECT_EQ(EndpointBind(CommandChannel, 0), 1);
    EXPECT_EQ(EndpointListen(CommandChannel), 1);
    EXPECT_EQ(CommandChannel.state, Listening);
    seen.adoptInto = &CommandChannel;
    SOCKET client = ConnectClient(BoundPort(CommandChannel), host);
    EXPECT_TRUE(PumpUntil([] { return seen.accepts == 1; }));
    EXPECT_EQ(CommandChannel.state, Connected);
    return client;
  }
};

TEST_F(NetEndpoint, IPv4PeerOfTheDualStackSocketIsStoredAsIPv4) {
  SOCKET client = AcceptedClient();
  EXPECT_EQ(CommandChannel.remoteAddressV4.sin_family, AF_INET);
  EXPECT_EQ(CommandChannel.remoteAddressV6.sin6_family, 0);
  EXPECT_STREQ(RemoteAddressText(CommandChannel), "127.0.0.1");
  EXPECT_STREQ(CommandChannel.remoteHost, "127.0.0.1");
  EXPECT_EQ(PendingAcceptSocket(), INVALID_SOCKET);
  closesocket(client);
}

TEST_F(NetEndpoint, IPv6PeerKeepsItsAddress) {
  SOCKET client = AcceptedClient("::1");
  EXPECT_EQ(CommandChannel.remoteAddressV6.sin6_family, AF_INET6);
  EXPECT_STREQ(RemoteAddressText(CommandChannel), "::1");
  closesocket(client);
}

TEST_F(NetEndpoint, ConnectionNotAdoptedIsClosedAndListeningGoesOn) {
  ASSERT_EQ(EndpointBind(CommandChannel, 0), 1);
  ASSERT_EQ(EndpointListen(CommandChannel), 1);
  SOCKET client = ConnectClient(BoundPort(CommandChannel));
  ASSERT_TRUE(PumpUntil([] { return seen.accepts == 1; }));
  EXPECT_EQ(CommandChannel.state, ListenTurnedAway);
  EXPECT_EQ(PendingAcceptSocket(), INVALID_SOCKET);
  char byte;
  DWORD timeout = 2000;
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  EXPECT_LE(recv(client, &byte, 1, 0), 0);  // closed by the layer
  closesocket(client);
  SOCKET second = ConnectClient(BoundPort(CommandChannel));
  EXPECT_TRUE(PumpUntil([] { return seen.accepts == 2; }));
  closesocket(second);
}

TEST_F(NetEndpoint, OneReadNotificationTakesAtMost163840BytesAndLeftoversComeAgain) {
  SOCKET client = AcceptedClient();
  seen.consume = false;
  // Room for all the bytes at once, so that the first notification finds more than one budget.
  int room = 1 << 20;
  setsockopt(CommandChannel.socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&room), sizeof room);
  std::vector<char> bytes(200000, 'x');
  ASSERT_EQ(send(client, bytes.data(), static_cast<int>(bytes.size()), 0), 200000);
  ASSERT_TRUE(SocketHolds(CommandChannel.socket, 200000));
  ASSERT_TRUE(PumpUntil([] { return !seen.receiveCounts.empty() && seen.receiveCounts.back() == 200000; }));
  // A recv may take less than the budget; never more is taken per notification,
  // and what onReceive left is offered again together with the new bytes.
  ASSERT_GE(seen.receiveCounts.size(), 2u);
  EXPECT_LE(seen.receiveCounts.front(), ReceiveGrowth);
  for (size_t i = 1; i < seen.receiveCounts.size(); ++i) {
    EXPECT_GT(seen.receiveCounts[i], seen.receiveCounts[i - 1]);
    EXPECT_LE(seen.receiveCounts[i] - seen.receiveCounts[i - 1], ReceiveGrowth);
  }
  EXPECT_EQ(CommandChannel.receiveLength, 200000u);
  EXPECT_EQ(CommandChannel.speedHistory.bytesReceivedThisSecond, 200000u);
  closesocket(client);
}

int reclaims;
void ReclaimReading() {
  ++reclaims;
  EndpointTakeBack(CommandChannel, LentReading);
}

// A worker reads the socket meanwhile: a notification queued before the lending, bytes and
// a close that come during it reach neither the callbacks nor the tick's look. Taken back,
// the waiting bytes are notified again; a reset stops the worker before it closes the socket.
TEST_F(NetEndpoint, LentReadingIsTheWorkersUntilTakenBackAndResetReclaimsItFirst) {
  SOCKET client = AcceptedClient();
  SOCKET own = CommandChannel.socket;
  seen.consume = false;
  reclaims = 0;
  ASSERT_EQ(send(client, "abc", 3, 0), 3);
  ASSERT_TRUE(NotificationQueuedFor(own));
  EndpointLend(CommandChannel, LentReading, ReclaimReading);
  PumpUntil([] { return !seen.receiveCounts.empty(); }, 300);
  EXPECT_TRUE(seen.receiveCounts.empty());

  EndpointTakeBack(CommandChannel, LentReading);
  ASSERT_TRUE(PumpUntil([] { return !seen.receiveCounts.empty(); }));
  EXPECT_EQ(seen.receiveCounts.back(), 3u);

  EndpointConsume(CommandChannel, 3);
  EndpointLend(CommandChannel, LentReading, ReclaimReading);
  closesocket(client);
  PumpUntil([] { return seen.closes != 0; }, 300);
  SocketLayerNoticeLostPeers();
  EXPECT_EQ(seen.closes, 0);
  EXPECT_EQ(CommandChannel.state, Connected);
  EndpointReset(CommandChannel);
  EXPECT_EQ(reclaims, 1);
  EXPECT_EQ(CommandChannel.lent, 0);
}

TEST_F(NetEndpoint, QueuedBytesAreSentAfterSelectingWrite) {
  SOCKET client = AcceptedClient();
  const char text[] = "HELLO x";
  ASSERT_EQ(EndpointReserveSend(CommandChannel, sizeof text), 1);
  memcpy(CommandChannel.sendBuffer, text, sizeof text);
  CommandChannel.sendLength = sizeof text;
  EndpointSelectAll(CommandChannel);
  ASSERT_TRUE(PumpUntil([] { return CommandChannel.sendLength == 0; }));
  char got[sizeof text] = {};
  int total = 0;
  while (total < static_cast<int>(sizeof text)) {
    int n = recv(client, got + total, sizeof text - total, 0);
    ASSERT_GT(n, 0);
    total += n;
  }
  EXPECT_EQ(memcmp(got, text, sizeof text), 0);
  EXPECT_EQ(CommandChannel.speedHistory.bytesSentThisSecond, sizeof text);
  closesocket(client);
}

void AppendToSend(SocketEndpoint& endpoint, const char* bytes, size_t length) {
  ASSERT_EQ(EndpointReserveSend(endpoint, static_cast<uint32_t>(length)), 1);
  memcpy(endpoint.sendBuffer + endpoint.sendLength, bytes, length);
  endpoint.sendLength += static_cast<uint32_t>(length);
}

// Reads from the client while the layer's notifications are handled, until `wanted` bytes came.
std::vector<char> ReceiveWhilePumping(SOCKET client, size_t wanted) {
  u_long nonBlocking = 1;
  ioctlsocket(client, FIONBIO, &nonBlocking);
  std::vector<char> got;
  std::vector<char> block(1 << 20);
  DWORD start = GetTickCount();
  while (got.size() < wanted && GetTickCount() - start < 20000) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    int n = recv(client, block.data(), static_cast<int>(block.size()), 0);
    if (n > 0) got.insert(got.end(), block.data(), block.data() + n);
    else Sleep(1);
  }
  return got;
}

// A line appended to an idle connection is on the wire before any notification is handled;
// what the socket cannot take at once waits for the write notification and follows in order.
TEST_F(NetEndpoint, AppendedBytesGoOutAtOnceAndWhatDoesNotFitOnTheWriteNotification) {
  SOCKET client = AcceptedClient();
  const char line[] = "DIR \\a\\b.txt";
  AppendToSend(CommandChannel, line, sizeof line);
  EndpointSendSoon(CommandChannel);
  EXPECT_EQ(CommandChannel.sendLength, 0u);
  EXPECT_EQ(CommandChannel.speedHistory.bytesSentThisSecond, sizeof line);
  char got[sizeof line] = {};
  DWORD timeout = 2000;
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  int total = 0;
  while (total < static_cast<int>(sizeof line)) {
    int n = recv(client, got + total, sizeof line - total, 0);
    ASSERT_GT(n, 0) << "the line did not go out without a notification";
    total += n;
  }
  EXPECT_EQ(memcmp(got, line, sizeof line), 0);

  // More than the socket holds while the client reads nothing, appended until some of it
  // waits: a system may take one send whole beyond its buffer (Windows does, and Wine 10),
  // and buffers grow by themselves.
  std::vector<char> many;
  const size_t piece = 4 << 20;
  while (CommandChannel.sendLength == 0 && many.size() < (256u << 20)) {
    const size_t from = many.size();
    many.resize(from + piece);
    for (size_t i = from; i < many.size(); ++i) many[i] = static_cast<char>(i * 7 + i / 4093);
    AppendToSend(CommandChannel, many.data() + from, piece);
    EndpointSendSoon(CommandChannel);
  }
  ASSERT_GT(CommandChannel.sendLength, 0u);
  EXPECT_LT(CommandChannel.sendLength, many.size());
  // A second append while bytes wait goes behind them.
  AppendToSend(CommandChannel, line, sizeof line);
  EndpointSendSoon(CommandChannel);
  std::vector<char> received = ReceiveWhilePumping(client, many.size() + sizeof line);
  ASSERT_EQ(received.size(), many.size() + sizeof line);
  EXPECT_TRUE(std::equal(many.begin(), many.end(), received.begin()));
  EXPECT_EQ(memcmp(received.data() + many.size(), line, sizeof line), 0);
  EXPECT_EQ(CommandChannel.sendLength, 0u);
  closesocket(client);
}

TEST_F(NetEndpoint, PeerCloseReachesOnClose) {
  SOCKET client = AcceptedClient();
  closesocket(client);
  ASSERT_TRUE(PumpUntil([] { return seen.closes == 1; }));
  EXPECT_EQ(CommandChannel.state, ClosedByPeer);
}

// A handle freed by closesocket is the next one Winsock gives out. The peer's close of the
// old socket is still queued when the user disconnects and waits again: it must not end the
// new wait, whose listening socket got the same handle.
TEST_F(NetEndpoint, LateNotificationOfAClosedSocketDoesNotReachTheNextSocketWithItsHandle) {
  SOCKET client = AcceptedClient();
  SOCKET old = CommandChannel.socket;
  closesocket(client);
  ASSERT_TRUE(NotificationQueuedFor(old));
  EndpointReset(CommandChannel);
  // Holds the free handles below the old one, so that the next socket gets exactly that one.
  std::vector<SOCKET> held;
  for (SOCKET s = socket(AF_INET, SOCK_STREAM, 0); s != INVALID_SOCKET && s != old && held.size() < 64;
       s = socket(AF_INET, SOCK_STREAM, 0))
    held.push_back(s);
  closesocket(old);  // the probe that came back with the old handle, if one did
  ASSERT_EQ(EndpointBind(CommandChannel, 0), 1);
  for (SOCKET s : held) closesocket(s);
  if (CommandChannel.socket != old) GTEST_SKIP() << "Winsock gave the new socket another handle";
  ASSERT_EQ(EndpointListen(CommandChannel), 1);

  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(seen.closes, 0);
  EXPECT_EQ(CommandChannel.state, Listening);
  SOCKET next = ConnectClient(BoundPort(CommandChannel));
  EXPECT_TRUE(PumpUntil([] { return seen.accepts == 2; }));
  closesocket(next);
}

// The tick looks at the connected sockets itself, so a connection that ended reaches idle even
// if its close notification never comes; a connection with bytes waiting or none is left alone.
TEST_F(NetEndpoint, TickNoticesAClosedOrResetPeerWhoseNotificationNeverCame) {
  enum Action { Nothing, SendBytes, Close, Reset };
  struct Case {
    const char* name;
    Action action;
    bool noticed;
  } cases[] = {
      {"quiet connection", Nothing, false},
      {"bytes waiting", SendBytes, false},
      {"closed by the peer", Close, true},
      {"reset by the peer", Reset, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen = Seen();
    SOCKET client = AcceptedClient();
    SOCKET own = CommandChannel.socket;
    if (c.action == SendBytes) send(client, "abc", 3, 0);
    if (c.action == Close) closesocket(client);
    if (c.action == Reset) ResetFromPeer(client);
    if (c.action != Nothing) ASSERT_TRUE(NotificationQueuedFor(own));
    DropQueuedNotifications();

    SocketLayerNoticeLostPeers();
    EXPECT_EQ(seen.closes, c.noticed ? 1 : 0);
    EXPECT_EQ(CommandChannel.state, c.noticed ? ClosedByPeer : Connected);
    EXPECT_TRUE(seen.receiveCounts.empty());
    if (c.action == Nothing || c.action == SendBytes) closesocket(client);
    EndpointReset(CommandChannel);
  }
}

TEST_F(NetEndpoint, RefusedConnectFailsWithItsCodeAndIsLogged) {
  ASSERT_EQ(EndpointBind(DataChannel, 0), 1);
  uint16_t unused = BoundPort(DataChannel);  // bound, never listening: nobody answers there
  strcpy(CommandChannel.remoteHost, "127.0.0.1");
  CommandChannel.remotePort = unused;
  ASSERT_EQ(EndpointConnect(CommandChannel), 1);
  EXPECT_EQ(CommandChannel.state, Connecting);
  ASSERT_TRUE(PumpUntil([] { return CommandChannel.state == Failed; }));
  EXPECT_EQ(CommandChannel.lastError, 10061u);
  EXPECT_EQ(seen.connects, 0);
  EXPECT_NE(strstr(Log.LogBuffer, "Error: Unable to connect with remote host."), nullptr);
}

TEST_F(NetEndpoint, UnresolvableNameStaysResolving) {
  strcpy(CommandChannel.remoteHost, "no-such-host.invalid");
  CommandChannel.remotePort = 9;
  EXPECT_EQ(EndpointConnect(CommandChannel), 0);
  EXPECT_EQ(CommandChannel.state, Resolving);
  EXPECT_EQ(CommandChannel.lastError, 11001u);
  EXPECT_EQ(EndpointConnect(CommandChannel), 0);
  EXPECT_EQ(CommandChannel.lastError, ErrorWrongState);
}

TEST_F(NetEndpoint, BindOnAPortInUseFailsAndStaysClosed) {
  ASSERT_EQ(EndpointBind(CommandChannel, 0), 1);
  EXPECT_EQ(EndpointBind(DataChannel, BoundPort(CommandChannel)), 0);
  EXPECT_EQ(DataChannel.lastError, 10048u);
  EXPECT_EQ(DataChannel.state, Closed);
  EXPECT_EQ(EndpointBind(CommandChannel, 0), 0);  // not Closed any more
  EXPECT_EQ(CommandChannel.lastError, ErrorWrongState);
}

TEST_F(NetEndpoint, CloseWinsOverAnErrorAndFailedIgnoresAllButClose) {
  CommandChannel.state = Connected;
  EndpointHandleEvent(CommandChannel, WSAMAKESELECTREPLY(FD_CLOSE, 10054));
  EXPECT_EQ(CommandChannel.state, ClosedByPeer);
  EXPECT_EQ(seen.closes, 1);

  CommandChannel.state = Connecting;
  EndpointHandleEvent(CommandChannel, WSAMAKESELECTREPLY(FD_CONNECT, 10060));
  EXPECT_EQ(CommandChannel.state, Failed);
  EXPECT_EQ(CommandChannel.lastError, 10060u);
  EXPECT_EQ(seen.connects, 0);
  for (long event : {FD_READ, FD_WRITE, FD_CONNECT, FD_ACCEPT}) EndpointHandleEvent(CommandChannel, event);
  EXPECT_EQ(CommandChannel.state, Failed);
  EXPECT_TRUE(seen.receiveCounts.empty());
  EXPECT_EQ(seen.accepts, 0);
  EndpointHandleEvent(CommandChannel, FD_CLOSE);
  EXPECT_EQ(CommandChannel.state, ClosedByPeer);
  EXPECT_EQ(seen.closes, 2);
}

TEST_F(NetEndpoint, NoMoreThanTwoEndpointsRegister) {
  HWND window = NotificationWindow();
  SocketEndpoint third = {};
  EXPECT_EQ(SendMessageA(window, RegisterEndpointMessage, reinterpret_cast<WPARAM>(&CommandChannel), 0), 1);
  EXPECT_EQ(SendMessageA(window, RegisterEndpointMessage, reinterpret_cast<WPARAM>(&third), 0), 0);
  EXPECT_EQ(SendMessageA(window, UnregisterEndpointMessage, reinterpret_cast<WPARAM>(&third), 0), 1);
}

TEST_F(NetEndpoint, SpeedHistoryKeepsTheLastTenSecondsOldestFirst) {
  HWND window = NotificationWindow();
  SpeedHistory& history = DataChannel.speedHistory;
  for (uint32_t second = 1; second <= 12; ++second) {
    history.bytesSentThisSecond = second * 100;
    history.bytesReceivedThisSecond = second;
    SendMessageA(window, WM_TIMER, 1, 0);
    if (second == 3) {
      EXPECT_EQ(history.sentSecondsCount, 3);
      EXPECT_EQ(history.sentPerSecond[2], 300u);
    }
  }
  EXPECT_EQ(history.sentSecondsCount, 10);
  EXPECT_EQ(history.receivedSecondsCount, 10);
  EXPECT_EQ(history.bytesSentThisSecond, 0u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(history.sentPerSecond[i], (i + 3) * 100u);
    EXPECT_EQ(history.receivedPerSecond[i], i + 3u);
  }
}

}  // namespace
