// The asynchronous TCP endpoint used for both channels, driven by socket notifications
// that arrive as window messages on the hidden "WinsockProc" window.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <cstdint>

enum EndpointState : uint16_t {
  Closed = 0,
  Bound = 1,
  Listening = 2,
  ListenTurnedAway = 3,
  Resolving = 4,
  Resolved = 5,
  Connecting = 6,
  Connected = 7,
  ClosedByPeer = 8,
  Failed = 9,
};

// Error codes kept in lastError besides the Winsock ones.
constexpr uint32_t ErrorOutOfMemory = 7;
constexpr uint32_t ErrorNoAddress = 11001;
constexpr uint32_t ErrorWrongState = 40020;

constexpr UINT RegisterEndpointMessage = WM_USER + 1;  // 1025
constexpr UINT UnregisterEndpointMessage = WM_USER + 2;// 1026
// A worker thread's report: wParam its WorkerReports, lParam the generation and the kind.
constexpr UINT WorkerReportMessage = WM_USER + 3;      // 1027
// Socket notifications: every new socket notifies with the next message of this range (wParam
// the socket, lParam the event and error), so that a notification posted for a socket that has
// since been closed never reaches a later socket that was given the same handle.
constexpr UINT SocketNotifyFirst = WM_USER + 16;       // 1040
constexpr UINT SocketNotifyCount = 256;

constexpr uint32_t ReceiveGrowth = 163840;  // bytes taken per read notification at most
// The DataChannel's: a file of up to 1 MiB in one notification, rather than seven.
constexpr uint32_t DataReceiveGrowth = 1048576;

struct SpeedHistory {
  int32_t sentSecondsCount;
  int32_t receivedSecondsCount;
  uint32_t bytesSentThisSecond;
  uint32_t bytesReceivedThisSecond;
  uint32_t sentPerSecond[10];
  uint32_t receivedPerSecond[10];
};

struct SocketEndpoint {
  char localHostName[256];
  sockaddr_in localAddressV4;
  sockaddr_in6 localAddressV6;
  char remoteHost[256];
  sockaddr_in remoteAddressV4;
  sockaddr_in6 remoteAddressV6;
  uint16_t remotePort;
  uint16_t state;               // EndpointState
  uint32_t receiveLength;
  uint32_t sendLength;
  uint32_t receiveBudget;       // bytes taken per read notification at most (ReceiveGrowth)
  SOCKET socket;
  char* sendBuffer;
  char* receiveBuffer;
  void (*onError)(uint32_t code);
  void (*onClose)();
  void (*onAccept)(SOCKET accepted);
  void (*onConnect)();
  void (*onReceive)(uint32_t count);
  uint32_t lastError;
  SpeedHistory speedHistory;
  uint8_t lent;                 // EndpointDirection bits the window thread does not handle
  void (*reclaimReading)();     // stops the reading worker and takes its direction back
  void (*reclaimWriting)();
  uint32_t closeError;          // the error that came with the peer's close: 0 for an orderly one
  void (*onReset[4])();         // the parked workers' ends, called by a reset after the reclaims
  struct EndpointRecords* records;  // the trusted link's records, null while the bytes go in clear
};

// The directions of a connected socket that a worker thread may own, and the reading that
// the window thread holds back itself.
enum EndpointDirection : uint8_t {
  LentReading = 1,
  LentWriting = 2,
  HeldReading = 4,
};
// Neither read nor watched for a close by the window thread.
constexpr uint8_t NotReadHere = LentReading | HeldReading;

extern SocketEndpoint CommandChannel;  // port 9999
extern SocketEndpoint DataChannel;     // port 10000

// Registers "WinsockProc", creates the NotificationWindow, starts Winsock 2.2 and the 1 s
// timer; 1 on success, 0 on failure ("Winsock Initialize failed.").
int SocketLayerStart();
// Kills the 1 s timer and cleans up Winsock if it was started (part of CleanUp).
void SocketLayerStop();
HWND NotificationWindow();
void NotificationWindowSet(HWND window);
// The one accepted socket not yet adopted (INVALID_SOCKET when none).
SOCKET PendingAcceptSocket();
// Whether the pending accepted socket comes from the same address as the endpoint's peer.
bool PendingAcceptFromPeerOf(const SocketEndpoint& endpoint);

void EndpointInit(SocketEndpoint& endpoint, void (*onClose)(), void (*onAccept)(SOCKET),
                  void (*onConnect)(), void (*onReceive)(uint32_t));
void EndpointDestroy(SocketEndpoint& endpoint);
void EndpointReset(SocketEndpoint& endpoint);
int EndpointBind(SocketEndpoint& endpoint, uint16_t port);
int EndpointListen(SocketEndpoint& endpoint);
int EndpointConnect(SocketEndpoint& endpoint);
int EndpointAdopt(SocketEndpoint& endpoint, SOCKET socket);
void EndpointHandleEvent(SocketEndpoint& endpoint, LPARAM notification);
// Sets up a newly connected or accepted socket for the exchange of short command lines.
void EndpointStreamOpened(SOCKET socket);
// Failed with the code, reported through onError, as when a socket call fails.
void EndpointFail(SocketEndpoint& endpoint, uint32_t code);

// Resizes sendBuffer to sendLength + extra (an overflowing sum fails); 1, or 0 with lastError 7.
int EndpointReserveSend(SocketEndpoint& endpoint, uint32_t extra);
// Selects FD_READ, FD_WRITE and FD_CLOSE, which starts the sending of waiting bytes.
void EndpointSelectAll(SocketEndpoint& endpoint);
// Starts the sending of bytes just appended to the send buffer: what the socket takes at
// once is sent now, the rest when a write notification comes (EndpointSelectAll).
void EndpointSendSoon(SocketEndpoint& endpoint);
// Hands one direction of the connected socket to a worker thread: the window thread selects
// no notifications for it (no FD_READ and FD_CLOSE while reading is lent, no FD_WRITE while
// writing is) until it is taken back. reclaim stops the worker and calls EndpointTakeBack;
// EndpointReset calls it first, so no worker ever uses a closed socket.
void EndpointLend(SocketEndpoint& endpoint, EndpointDirection direction, void (*reclaim)());
void EndpointTakeBack(SocketEndpoint& endpoint, EndpointDirection direction);
// Registers (once; again is a no-op) what a reset or destroy of the endpoint calls after the
// reclaims: the end of a worker's threads kept between files for the connection.
void EndpointOnReset(SocketEndpoint& endpoint, void (*end)());
// Holds back the reading of the socket while what was read waits to be handled: no read or
// close notification is acted on (nor the tick's look for a lost peer), so the socket fills
// and TCP holds the peer back. Resuming notifies again what came meanwhile; a reset ends it.
void EndpointHoldReading(SocketEndpoint& endpoint);
void EndpointResumeReading(SocketEndpoint& endpoint);
// A worker's wait of at most the given milliseconds for the socket to become readable
// (writable when forWriting); the worker looks at its stop request after each wait.
void WaitForSocket(SOCKET socket, bool forWriting, unsigned milliseconds);

// A read notification for text that is already in receiveBuffer and that no notification of
// the socket will announce (it was opened from bytes taken before).
void EndpointNotifyReadable(SocketEndpoint& endpoint);

// Removes count bytes from the front of receiveBuffer, moving the rest to the front.
void EndpointConsume(SocketEndpoint& endpoint, uint32_t count);

// Whether a socket notification (its message and wParam) belongs to the endpoint's present
// socket; any other is a late one for a socket that is gone and must do nothing.
bool EndpointOwnsNotification(const SocketEndpoint& endpoint, UINT message, WPARAM socket);
bool IsSocketNotification(UINT message);
// The tick's look at the registered endpoints' connected sockets: a connection that the peer
// closed or reset, all of its bytes taken, is handled as its close notification would be,
// whether or not that notification has come.
void SocketLayerNoticeLostPeers();

// An address as text without port and brackets (the IPv6 one when its family is set), in area.
const char* AddressText(const sockaddr_in& v4, const sockaddr_in6& v6, char area[64]);
const char* RemoteAddressText(const SocketEndpoint& endpoint);
const char* LocalAddressText();

LRESULT CALLBACK NotificationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
