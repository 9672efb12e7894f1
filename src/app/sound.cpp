// Event sounds: optional wave files beside the program, played without waiting.
#include "app/log.h"
#include "app/app_state.h"
#include <mmsystem.h>

void PlaySoundFile(const char* fileName) {
  const char* path = FormatText("%s\\%s", App.ExecutableFolder, fileName);
  // A missing file plays nothing; asking first keeps the sound system (and its player
  // thread) out of runs that have no sounds at all.
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return;
  // SND_NODEFAULT: a file that cannot be played stays silent instead of the system beep.
  sndPlaySoundA(path, SND_ASYNC | SND_NODEFAULT);
}
