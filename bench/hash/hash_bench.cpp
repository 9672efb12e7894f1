// Hashing benchmark: digests a file the way the receiver answers VERIFY (HandleVerify, then
// the digest threads until the reply is queued) with each SHA-1 implementation, and prints MB/s.
// Not a test; bench/hash/run compares the figures with openssl on the same file.
#include <windows.h>
#include <cstdio>
#include <cstring>
#include "ground/app_state.h"
#include "connection/command_queue.h"
#include "receive/files.h"
#include "receive/receive_state.h"
#include "digest/sha1.h"
#include "digest/digest_job.h"

static double SecondsNow() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return double(now.QuadPart) / double(frequency.QuadPart);
}

// One VERIFY of the whole file; returns the seconds it took, the reply in reply.
static double TimeVerify(const char* name, unsigned long long size, char* reply, size_t replySize) {
  char line[1200];
  snprintf(line, sizeof line, "%llX \\%s", size, name);
  CommandQueueDiscard();
  double start = SecondsNow();
  HandleVerify(line);
  DigestsAwait();
  double seconds = SecondsNow() - start;
  snprintf(reply, replySize, "%.*s", int(CommandQueue.queuedLength), CommandQueue.queuedBytes);
  CommandQueueDiscard();
  return seconds;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: hash <file in the current folder>\n");
    return 2;
  }
  const char* name = argv[1];
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(name, GetFileExInfoStandard, &data)) {
    fprintf(stderr, "hash: cannot find %s\n", name);
    return 1;
  }
  unsigned long long size = (unsigned long long)data.nFileSizeHigh << 32 | data.nFileSizeLow;
  ReceiveStateClear();
  GetCurrentDirectoryA(sizeof App.SaveToFolder - 1, App.SaveToFolder);
  strcat(App.SaveToFolder, "\\");
  App.PeerLargeFiles = 1;
  // Only a partial file is digested: one whose last-write time is the receiver's BaseTime.
  App.BaseTime = {0xE1D58000u, 0x01A8E79Fu};
  HANDLE stamped = CreateFileA(name, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (stamped == INVALID_HANDLE_VALUE || !SetFileTime(stamped, nullptr, nullptr, &App.BaseTime)) {
    fprintf(stderr, "hash: cannot stamp %s as a partial file\n", name);
    return 1;
  }
  CloseHandle(stamped);

  struct Run {
    const char* label;
    bool extensions;
  } runs[] = {{"portable", false}, {"sha-extensions", true}};
  for (const Run& run : runs) {
    if (run.extensions && !Sha1HasShaExtensions()) {
      printf("%s: not available on this CPU\n", run.label);
      continue;
    }
    Sha1UseShaExtensions(run.extensions);
    double best = 1e30;
    char reply[128] = "";
    for (int i = 0; i < 3; ++i) {
      double seconds = TimeVerify(name, size, reply, sizeof reply);
      if (seconds < best) best = seconds;
    }
    printf("%s: %.3f s %.1f MB/s %s\n", run.label, best, double(size) / best / 1e6, reply);
  }
  return 0;
}
