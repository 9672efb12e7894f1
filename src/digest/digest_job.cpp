// The digest threads. Under Wine, ReadFile of a cached file costs about a tenth of hashing
// the same bytes (about 0.06 s against 0.65 s a GiB with the SHA extensions), and every
// look at the message queue or wait on an event is a wineserver request of 50-100 us: the
// window thread's slices spent a fifth of the digest looking at the queue. Here the reading
// thread stays a buffer ahead of the hashing one, so the reads are hidden behind the
// hashing, and the two pass buffers through a BufferHandOver (a slim reader/writer lock and
// a condition variable, which Wine keeps in the process rather than asking the wineserver).
// The window thread waits for nothing while a digest runs; its end comes as one posted
// message.
#include "digest/digest_job.h"
#include "digest/sha1.h"
#include "net/worker_reports.h"
#include "ground/buffer_hand_over.h"

// Two buffers: one read into while the other is hashed. More did not measure faster.
constexpr uint32_t Slots = 2;

struct DigestJob {
  // The window thread's: set before the threads start, read-only while they run.
  HANDLE file;
  uint64_t length;
  uint8_t* buffers;  // Slots * DigestReadSize bytes
  HANDLE reader;
  HANDLE hasher;
  DigestEnded ended;
  bool running;      // started and not yet taken back
  // The reader fills the buffers, the hasher empties them; the window thread's stop ends both.
  BufferHandOver handOver;
  uint32_t filledLength[Slots];  // 0: the read failed or came back short
  // The hashing thread's result, read by the window thread once that thread has ended.
  bool complete;
  uint8_t digest[20];
  WorkerReports reports;
};

static DigestJob Jobs[2];

static uint32_t NextReadLength(const DigestJob& job, uint64_t done) {
  uint64_t left = job.length - done;
  return left < DigestReadSize ? uint32_t(left) : DigestReadSize;
}

// Reads the file in order into the free buffers; stops at the first read that fails or
// comes back short.
static DWORD WINAPI ReadMain(void* parameter) {
  DigestJob& job = *static_cast<DigestJob*>(parameter);
  uint32_t slot = 0;
  for (uint64_t done = 0; done < job.length; slot = (slot + 1) % Slots) {
    if (!HandOverAwaitFree(job.handOver)) return 0;
    const uint32_t count = NextReadLength(job, done);
    DWORD got = 0;
    const bool read =
        ReadFile(job.file, job.buffers + size_t(slot) * DigestReadSize, count, &got, nullptr) && got == count;
    job.filledLength[slot] = read ? count : 0;
    HandOverFilled(job.handOver);
    if (!read) return 0;
    done += count;
  }
  return 0;
}

// Hashes the buffers in the order they were filled and reports the end, unless stopped.
static DWORD WINAPI HashMain(void* parameter) {
  DigestJob& job = *static_cast<DigestJob*>(parameter);
  Sha1Context context;
  Sha1Init(context);
  bool complete = true;
  uint32_t slot = 0;
  for (uint64_t done = 0; done < job.length; slot = (slot + 1) % Slots) {
    if (!HandOverAwaitFilled(job.handOver, INFINITE)) return 0;
    const uint32_t count = job.filledLength[slot];
    if (count == 0) {
      complete = false;
      break;
    }
    Sha1Update(context, job.buffers + size_t(slot) * DigestReadSize, count);
    done += count;
    HandOverEmptied(job.handOver);
  }
  if (complete) Sha1Final(job.digest, context);
  job.complete = complete;
  WorkerReportEnd(job.reports);
  return 0;
}

// Stops both threads, waits until they are gone and frees what the digest held. A report
// still on its way is dropped.
static void TakeBack(DigestJob& job) {
  if (!job.running) return;
  HandOverStop(job.handOver);
  HANDLE threads[2] = {job.reader, job.hasher};
  WaitForMultipleObjects(2, threads, TRUE, INFINITE);
  CloseHandle(job.reader);
  CloseHandle(job.hasher);
  job.reader = job.hasher = nullptr;
  VirtualFree(job.buffers, 0, MEM_RELEASE);
  job.buffers = nullptr;
  job.file = INVALID_HANDLE_VALUE;
  job.running = false;
  WorkerReportsEnd(job.reports);
}

static void TakeEnd(DigestJob& job) {
  if (!job.running) return;
  TakeBack(job);
  job.ended(job.complete, job.digest);
}

// The reports' end handlers take no argument: each side has its own.
static void SenderReportEnded() { TakeEnd(Jobs[SenderDigest]); }
static void ReceiverReportEnded() { TakeEnd(Jobs[ReceiverDigest]); }

bool DigestStart(DigestSide side, HANDLE file, uint64_t length, DigestEnded ended) {
  DigestJob& job = Jobs[side];
  TakeBack(job);
  job.buffers = static_cast<uint8_t*>(
      VirtualAlloc(nullptr, size_t(Slots) * DigestReadSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (!job.buffers) return false;
  job.file = file;
  job.length = length;
  job.ended = ended;
  HandOverReset(job.handOver, Slots);
  job.complete = false;
  job.reports.onProgress = nullptr;
  job.reports.onEnd = side == SenderDigest ? SenderReportEnded : ReceiverReportEnded;
  WorkerReportsBegin(job.reports);
  job.hasher = CreateThread(nullptr, 0, HashMain, &job, 0, nullptr);
  job.reader = job.hasher ? CreateThread(nullptr, 0, ReadMain, &job, 0, nullptr) : nullptr;
  if (!job.reader) {
    // Without its reader the hasher waits for ever: stopped, it ends without a report.
    if (job.hasher) {
      HandOverStop(job.handOver);
      WaitForSingleObject(job.hasher, INFINITE);
      CloseHandle(job.hasher);
      job.hasher = nullptr;
    }
    VirtualFree(job.buffers, 0, MEM_RELEASE);
    job.buffers = nullptr;
    WorkerReportsEnd(job.reports);
    return false;
  }
  job.running = true;
  return true;
}

bool DigestRunning(DigestSide side) { return Jobs[side].running; }

void DigestStop(DigestSide side) { TakeBack(Jobs[side]); }

void DigestsAwait() {
  for (DigestJob& job : Jobs) {
    if (!job.running) continue;
    WaitForSingleObject(job.hasher, INFINITE);
    TakeEnd(job);
  }
}
