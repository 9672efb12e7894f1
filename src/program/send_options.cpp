// The options file VOK$OPTS.TXT beside the program (one line, LANDING=ITEM or LANDING=FULL)
// and the start-up switches -ITEMTOP and -FULLPATH.
#include "program/send_options.h"
#include "ground/app_state.h"
#include "ground/text_scan.h"
#include "send/landing.h"
#include <cstdio>
#include <cstring>

// Carries the landing form from one run to the next. Start-up applies the file's form first, then
// lets a switch override it and writes that back; without a switch the file stays untouched. A
// file that can't be opened or names no form gives the full-path form.
constexpr size_t OptionsFileLimit = 4096;   // a longer file is none of ours

static char OptionsPath[1100];

int LandingSwitchIn(const char* commandLine) {
  if (std::strstr(commandLine, "-ITEMTOP")) return LandingItemTop;
  if (std::strstr(commandLine, "-FULLPATH")) return LandingFullPath;
  return -1;
}

int LandingInOptionsText(const char* text) {
  const char* line = text;
  while (*line) {
    const size_t length = std::strcspn(line, "\r\n");
    char field[64] = {};
    // At most 63 characters fit, so the zeroed field keeps its closing NUL; a longer line is
    // skipped.
    if (length < sizeof field) {
      std::memcpy(field, line, length);
      TrimBlanks(field);
      if (_stricmp(field, "LANDING=ITEM") == 0) return LandingItemTop;
      if (_stricmp(field, "LANDING=FULL") == 0) return LandingFullPath;
    }
    line += length;
    // Takes the whole run of breaks, so CRLF and empty lines never stall the loop.
    line += std::strspn(line, "\r\n");
  }
  return LandingFullPath;
}

const char* SendOptionsPath() {
  // Needs App.ExecutableFolder filled beforehand; each call rewrites the shared buffer.
  std::snprintf(OptionsPath, sizeof OptionsPath, "%s\\VOK$OPTS.TXT", App.ExecutableFolder);
  return OptionsPath;
}

static int LandingInOptionsFile() {
  FILE* file = std::fopen(SendOptionsPath(), "rb");
  if (!file) return LandingFullPath;
  static char text[OptionsFileLimit + 1];
  std::memset(text, 0, sizeof text);
  const size_t read = std::fread(text, 1, OptionsFileLimit, file);
  char more;
  // Exactly 4096 bytes still pass; only a 4097th, found by this extra read, makes the file too
  // long.
  const bool tooLong = read == OptionsFileLimit && std::fread(&more, 1, 1, file) == 1;
  std::fclose(file);
  // A NUL inside would hide what follows it.
  if (tooLong || std::strlen(text) != read) return LandingFullPath;
  return LandingInOptionsText(text);
}

void SendOptionsSave() {
  FILE* file = std::fopen(SendOptionsPath(), "wt");
  if (!file) return;
  std::fprintf(file, "LANDING=%s\n", LandingForm() == LandingItemTop ? "ITEM" : "FULL");
  std::fclose(file);
}

void SendOptionsStart(int landingSwitch) {
  LandingFormSet(LandingInOptionsFile());
  if (landingSwitch < 0) return;
  LandingFormSet(landingSwitch);
  SendOptionsSave();
}
