// Event sounds: optional wave files beside the program, played without waiting.
#include "app/log.h"
#include "app/app_state.h"
#include <mmsystem.h>

void PlaySoundFile(const char* fileName) {
  // SND_NODEFAULT: a missing file stays silent instead of playing the system beep.
  sndPlaySoundA(FormatText("%s\\%s", App.ExecutableFolder, fileName), SND_ASYNC | SND_NODEFAULT);
}
