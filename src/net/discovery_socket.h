// The UDP sockets on which VOKs of one network find each other (port 9999, IPv4 broadcast
// and an IPv6 link-local multicast group), notified on the hidden "WinsockProc" window.
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <cstdint>

constexpr uint16_t DiscoveryPort = 9999;
// Every datagram longer than this is dropped unread; the buffer holds one byte more to see it.
constexpr int DiscoveryDatagramLimit = 512;
// The IPv6 group, link-local scope: ff02::564f:4b ("VOK").
constexpr uint8_t DiscoveryGroupV6[16] = {0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x56, 0x4f, 0, 0x4b};
// Datagrams taken per read notification at most, so a flood cannot hold the window thread.
constexpr int DiscoveryReadsPerNotification = 16;
constexpr UINT DiscoveryNotifyMessage = WM_USER + 4;  // 1028

// What a datagram came from: the address that an answer goes back to.
struct DiscoverySender {
  sockaddr_storage address;
  int length;
};
using DiscoveryReceiver = void (*)(const char* bytes, int length, const DiscoverySender& from);

// Opens both sockets on the port and selects their reads; 0 on success (the IPv6 one may be
// missing on a PC without IPv6), or the Winsock error that kept the IPv4 one from its port.
uint32_t DiscoverySocketsOpen(DiscoveryReceiver receiver, uint16_t port);
void DiscoverySocketsClose();
bool DiscoverySocketsAreOpen();
// Reads what waits (at most DiscoveryReadsPerNotification datagrams) and hands each to the
// receiver; a datagram over the limit, or one that is no datagram of ours, is dropped.
void DiscoveryHandleNotification(WPARAM socket, LPARAM notification);
void DiscoverySendTo(const DiscoverySender& to, const char* bytes, int length);
// Sends to every interface: each IPv4 broadcast address and 255.255.255.255, and the IPv6
// group on each interface that has IPv6 (which the socket joins there first).
void DiscoverySendToAll(const char* bytes, int length);
// The text of an address that a datagram came from, without its port (an IPv6 one keeps its
// zone, as "fe80::1%3"); "" when it cannot be formatted.
void DiscoverySenderText(const DiscoverySender& from, char* text, size_t size);
