// The counting thread: paths wait in a queue, the thread walks each one (FindFirstFileW,
// depth first, paths up to MAX_PATH-sized fields of 1,024 bytes) and adds to atomic totals.
// A forget raises the generation: a walk of an older generation stops and adds nothing more.
#include "send/entry_counting.h"
#include "ground/name_forms.h"
#include <windows.h>
#include <cwchar>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace {

// Counts files and bytes under queued paths on one background thread, which is created at the
// first add and then kept. EntryCountingAdd queues a path and sets the event; CountingMain drains
// the queue, and its walks add to the atomic totals that EntryCountingTotals reads without the
// lock. Forgetting empties the queue, and a raised generation makes a walk under way stop at its
// next entry.
struct CountingRecord {
  std::mutex lock;
  std::deque<std::string> waiting;   // guarded by lock
  HANDLE wake = nullptr;             // an auto-reset event: paths wait
  HANDLE thread = nullptr;
  std::atomic<uint32_t> generation{0};
  std::atomic<uint32_t> files{0};
  std::atomic<uint64_t> bytes{0};
  std::atomic<int> walking{0};       // paths handed over and not yet walked
};
CountingRecord Counting;

bool Current(uint32_t generation) { return Counting.generation.load() == generation; }

void Add(uint32_t generation, uint32_t files, uint64_t bytes) {
  if (!Current(generation)) return;
  Counting.files.fetch_add(files);
  Counting.bytes.fetch_add(bytes);
}

uint64_t SizeOf(const WIN32_FIND_DATAW& found) {
  return (uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
}

void WalkFolder(const char* folder, uint32_t generation) {
  char pattern[1100];
  snprintf(pattern, sizeof pattern, "%s\\*.*", folder);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(WidePath(pattern).text, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (!Current(generation)) break;
    const wchar_t* name = found.cFileName[0] ? found.cFileName : found.cAlternateFileName;
    if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      char utf8[1024];
      char child[1024];
      if (Utf8FromWide(name, -1, utf8, sizeof utf8) &&
          snprintf(child, sizeof child, "%s\\%s", folder, utf8) < int(sizeof child))
        WalkFolder(child, generation);
    } else {
      Add(generation, 1, SizeOf(found));
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

void Walk(std::string path, uint32_t generation) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WidePath(path.c_str()).text, GetFileExInfoStandard, &data)) return;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    WalkFolder(path.c_str(), generation);
  else
    Add(generation, 1, (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

DWORD WINAPI CountingMain(void*) {
  for (;;) {
    WaitForSingleObject(Counting.wake, INFINITE);
    // Several SetEvent calls before a wait collapse into one wake, so each wake must empty the
    // queue.
    for (;;) {
      std::string path;
      uint32_t generation;
      {
        std::lock_guard<std::mutex> hold(Counting.lock);
        if (Counting.waiting.empty()) break;
        path = Counting.waiting.front();
        Counting.waiting.pop_front();
        // Read under the lock that popped the path: a forget either finds the path still queued,
        // or raises the generation after this read and so stops the walk.
        generation = Counting.generation.load();
      }
      Walk(path, generation);
      Counting.walking.fetch_sub(1);
    }
  }
}

// The event must exist before the thread that waits on it. Neither handle is guarded by the lock,
// so adds must come from one thread. After a failure the next add tries again.
bool Started() {
  if (Counting.thread) return true;
  if (!Counting.wake) Counting.wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!Counting.wake) return false;
  Counting.thread = CreateThread(nullptr, 0, CountingMain, nullptr, 0, nullptr);
  return Counting.thread != nullptr;
}

}  // namespace

bool EntryCountingAdd(const char* path) {
  if (!Started()) return false;
  {
    std::lock_guard<std::mutex> hold(Counting.lock);
    Counting.waiting.emplace_back(path);
    // Raised before the lock is released, so the thread can't pop the path and lower the count
    // first.
    Counting.walking.fetch_add(1);
  }
  SetEvent(Counting.wake);
  return true;
}

EntryCount EntryCountingTotals() {
  return {Counting.files.load(), Counting.bytes.load(), Counting.walking.load() > 0};
}

void EntryCountingForget() {
  std::lock_guard<std::mutex> hold(Counting.lock);
  // Takes off just the paths still queued; the one being walked is taken off by CountingMain. With
  // one walking and four waiting, 5 drops to 1, then to 0 when that walk ends.
  Counting.walking.fetch_sub(int(Counting.waiting.size()));
  Counting.waiting.clear();
  Counting.generation.fetch_add(1);
  Counting.files.store(0);
  Counting.bytes.store(0);
}
