// The benchmark's baseline: a plain blocking Winsock file copy in 1 MiB calls, with the same
// CreateFile flags as VOK, so that VOK's throughput can be compared with what the platform
// does at best on the same machine.
//   blockcopy recv <port> <file>         accepts one connection and writes what arrives; prints
//                                        the seconds from the accept to the file's close
//   blockcopy send <host> <port> <file>  connects and sends the file
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Each run makes one transfer in a single thread: main starts Winsock, picks Receive or Send from
// the first argument and the argument count, and returns 0 when done, 1 after a failed call or 2
// for wrong usage. Both sides reuse one buffer of ChunkSize bytes and finish with it before
// filling it again. No length or header is sent, so the sender's shutdown is what marks the end of
// the file.
static const DWORD ChunkSize = 1 << 20;

static int Fail(const char* what) {
  std::fprintf(stderr, "blockcopy: %s failed (%lu, %d)\n", what, GetLastError(), WSAGetLastError());
  return 1;
}

static int Receive(unsigned short port, const char* path) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return Fail("socket");
  BOOL reuse = TRUE;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return Fail("bind");
  if (listen(listener, 1) != 0) return Fail("listen");
  std::printf("listening\n");
  // Piped output is buffered, so without the flush a script waiting for this line would not see it
  // while accept blocks.
  std::fflush(stdout);
  SOCKET peer = accept(listener, nullptr, nullptr);
  if (peer == INVALID_SOCKET) return Fail("accept");
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  // Starting after the accept keeps the wait for a sender out of the figure; creating the file is
  // counted.
  QueryPerformanceCounter(&start);
  // The same creation as VOK's receiver: a new file first, else replace it.
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  // Only an existing file gets the second try; a missing folder or denied access goes straight to
  // the failure below.
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
    file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail("CreateFileA");
  std::vector<char> buffer(ChunkSize);
  unsigned long long total = 0;
  for (;;) {
    // recv returns as soon as some bytes are there, so a write may be much smaller than ChunkSize.
    int received = recv(peer, buffer.data(), static_cast<int>(ChunkSize), 0);
    if (received < 0) return Fail("recv");
    // Zero means the peer has ended its sending side and everything before that was received.
    if (received == 0) break;
    DWORD written = 0;
    if (!WriteFile(file, buffer.data(), static_cast<DWORD>(received), &written, nullptr) ||
        written != static_cast<DWORD>(received))
      return Fail("WriteFile");
    total += static_cast<unsigned long long>(received);
  }
  CloseHandle(file);
  QueryPerformanceCounter(&end);
  closesocket(peer);
  closesocket(listener);
  // Ticks divided by ticks per second: 25,000,000 ticks at 10,000,000 a second print as 2.500000.
  std::printf("received %llu in %.6f s\n", total,
              double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart));
  return 0;
}

static int Send(const char* host, const char* port, const char* path) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, port, &hints, &found) != 0) return Fail("getaddrinfo");
  SOCKET peer = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  if (peer == INVALID_SOCKET) return Fail("socket");
  if (connect(peer, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0) return Fail("connect");
  // The list can go only now, because connect reads the address stored inside it.
  freeaddrinfo(found);
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail("CreateFileA");
  std::vector<char> buffer(ChunkSize);
  unsigned long long total = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer.data(), ChunkSize, &got, nullptr)) return Fail("ReadFile");
    // A successful read of zero bytes is the end of the file; an empty file gets here at once and
    // sends nothing.
    if (got == 0) break;
    DWORD offset = 0;
    // send may take only part of the data: if 1,000,000 of 1,048,576 bytes go, the next call sends
    // the remaining 48,576 from offset 1,000,000.
    while (offset < got) {
      int sent = send(peer, buffer.data() + offset, static_cast<int>(got - offset), 0);
      if (sent <= 0) return Fail("send");
      offset += static_cast<DWORD>(sent);
    }
    total += got;
  }
  CloseHandle(file);
  // Ends only the sending direction, after the data already queued, so the receiver's recv returns
  // 0 while this side can still read.
  shutdown(peer, SD_SEND);
  char drain[64];
  // The receiver sends nothing, so this waits for it to close its socket, which on success it does
  // after closing its file.
  while (recv(peer, drain, sizeof drain, 0) > 0) {
  }
  closesocket(peer);
  std::printf("sent %llu\n", total);
  return 0;
}

int main(int argc, char** argv) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return Fail("WSAStartup");
  int result = 2;
  if (argc == 4 && std::strcmp(argv[1], "recv") == 0)
    result = Receive(static_cast<unsigned short>(std::atoi(argv[2])), argv[3]);
  else if (argc == 5 && std::strcmp(argv[1], "send") == 0)
    result = Send(argv[2], argv[3], argv[4]);
  else
    std::fprintf(stderr, "usage: blockcopy recv <port> <file> | blockcopy send <host> <port> <file>\n");
  WSACleanup();
  return result;
}
