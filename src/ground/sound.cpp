// Event sounds: optional wave files beside the program, played without waiting.
#include "ground/log.h"
#include "ground/app_state.h"
#include <cstring>
#include <mmsystem.h>

// A missing file plays nothing; asking first keeps the sound system (and its player thread)
// out of runs that have no sounds at all. The question costs about 40 us under Wine when the
// file is missing, and a folder of small files asks it twice per file: a file found missing
// is looked for again a second later at the earliest.
constexpr DWORD MissingRecheck = 1000;
struct MissingSound {
  char name[32];
  DWORD seenAt;
};
static MissingSound Missing[8];

static MissingSound* MissingEntry(const char* fileName) {
  for (MissingSound& entry : Missing)
    if (strcmp(entry.name, fileName) == 0) return &entry;
  return nullptr;
}

static bool KnownMissing(const char* fileName) {
  const MissingSound* entry = MissingEntry(fileName);
  return entry != nullptr && GetTickCount() - entry->seenAt < MissingRecheck;
}

static void NoteMissing(const char* fileName) {
  MissingSound* entry = MissingEntry(fileName);
  if (entry == nullptr) entry = MissingEntry("");
  if (entry == nullptr || strlen(fileName) >= sizeof entry->name) return;
  strcpy(entry->name, fileName);
  entry->seenAt = GetTickCount();
}

void PlaySoundFile(const char* fileName) {
  if (KnownMissing(fileName)) return;
  const char* path = FormatText("%s\\%s", App.ExecutableFolder, fileName);
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
    NoteMissing(fileName);
    return;
  }
  // SND_NODEFAULT: a file that cannot be played stays silent instead of the system beep.
  sndPlaySoundA(path, SND_ASYNC | SND_NODEFAULT);
}
