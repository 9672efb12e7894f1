// The options file VOK$OPTS.TXT beside the program (one option a line: LANDING=ITEM or
// LANDING=FULL, SAVETO=<folder> once a folder was chosen, VISIBLE=OFF when other VOKs are
// not to find this one, and ONLYTRUSTED=ON when only trusted PCs are accepted) and the start-up switches
// -ITEMTOP and -FULLPATH. A reader takes the lines it knows and passes over the others, so a
// file written by a newer copy still gives an older one its landing form.
#include "program/send_options.h"
#include "ground/app_state.h"
#include "ground/folders.h"
#include "ground/log.h"
#include "ground/text_copy.h"
#include "ground/text_scan.h"
#include "send/landing.h"
#include "connection/discovery.h"
#include "connection/secure_link.h"
#include "ui/counters.h"
#include <cstdio>
#include <cstring>

constexpr size_t OptionsFileLimit = 4096;   // a longer file is none of ours
constexpr char SaveToKey[] = "SAVETO=";
constexpr char VisibleKey[] = "VISIBLE=";
constexpr char OnlyTrustedKey[] = "ONLYTRUSTED=";

static char OptionsPath[1100];
// The folder as the file names it, kept as it is while it is missing: a drive that is away at
// one start may be back at the next. Room is left for the backslash SaveToFolder ends with.
static char KeptSaveTo[sizeof App.SaveToFolder - 2];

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

// The value of the first line "<key><value>" (the key in letters of either case, blanks around
// the line and the value ignored), nullptr when there is none.
static const char* OptionValue(const char* text, const char* key, size_t& valueLength) {
  const size_t keyLength = std::strlen(key);
  for (const char* line = text; *line;) {
    const size_t length = std::strcspn(line, "\r\n");
    const size_t blanks = std::strspn(line, " ");
    if (blanks < length && _strnicmp(line + blanks, key, keyLength) == 0) {
      const char* value = line + blanks + keyLength;
      valueLength = length - (value - line);
      while (valueLength > 0 && *value == ' ') ++value, --valueLength;
      while (valueLength > 0 && value[valueLength - 1] == ' ') --valueLength;
      return value;
    }
    line += length;
    line += std::strspn(line, "\r\n");
  }
  return nullptr;
}

bool SaveToInOptionsText(const char* text, char* folder, size_t size) {
  size_t valueLength = 0;
  const char* value = OptionValue(text, SaveToKey, valueLength);
  if (value == nullptr || valueLength == 0 || valueLength >= size) return false;
  std::memcpy(folder, value, valueLength);
  folder[valueLength] = 0;
  return true;
}

bool VisibleInOptionsText(const char* text) {
  size_t valueLength = 0;
  const char* value = OptionValue(text, VisibleKey, valueLength);
  return !(value != nullptr && valueLength == 3 && _strnicmp(value, "OFF", 3) == 0);
}

bool OnlyTrustedInOptionsText(const char* text) {
  size_t valueLength = 0;
  const char* value = OptionValue(text, OnlyTrustedKey, valueLength);
  return value != nullptr && valueLength == 2 && _strnicmp(value, "ON", 2) == 0;
}

const char* SendOptionsPath() {
  // Needs App.ExecutableFolder filled beforehand; each call rewrites the shared buffer.
  std::snprintf(OptionsPath, sizeof OptionsPath, "%s\\VOK$OPTS.TXT", App.ExecutableFolder);
  return OptionsPath;
}

// The file's whole text, or nullptr when it is missing, unreadable or none of ours.
static const char* OptionsFileText() {
  FILE* file = std::fopen(SendOptionsPath(), "rb");
  if (!file) return nullptr;
  static char text[OptionsFileLimit + 1];
  std::memset(text, 0, sizeof text);
  const size_t read = std::fread(text, 1, OptionsFileLimit, file);
  char more;
  const bool tooLong = read == OptionsFileLimit && std::fread(&more, 1, 1, file) == 1;
  std::fclose(file);
  // A NUL inside would hide what follows it.
  if (tooLong || std::strlen(text) != read) return nullptr;
  return text;
}

void SendOptionsSave() {
  FILE* file = std::fopen(SendOptionsPath(), "wt");
  if (!file) return;
  std::fprintf(file, "LANDING=%s\n", LandingForm() == LandingItemTop ? "ITEM" : "FULL");
  if (KeptSaveTo[0] != 0) std::fprintf(file, "%s%s\n", SaveToKey, KeptSaveTo);
  if (!DiscoveryVisible()) std::fprintf(file, "%sOFF\n", VisibleKey);
  if (SecureLinkOnlyTrusted()) std::fprintf(file, "%sON\n", OnlyTrustedKey);
  std::fclose(file);
}

void SendOptionsStart(int landingSwitch) {
  const char* text = OptionsFileText();
  LandingFormSet(text ? LandingInOptionsText(text) : LandingFullPath);
  if (!text || !SaveToInOptionsText(text, KeptSaveTo, sizeof KeptSaveTo)) KeptSaveTo[0] = 0;
  DiscoveryVisibleSet(text == nullptr || VisibleInOptionsText(text));
  SecureLinkOnlyTrustedSet(text != nullptr && OnlyTrustedInOptionsText(text));
  if (landingSwitch < 0) return;
  LandingFormSet(landingSwitch);
  SendOptionsSave();
}

// A relative path would follow the current directory, which is not the user's choice.
static bool FullFolderPath(const char* path) {
  const bool drive = ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' && path[2] == '\\';
  const bool share = path[0] == '\\' && path[1] == '\\';
  if (!drive && !share) return false;
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool KeptSaveToFolderUse() {
  if (KeptSaveTo[0] == 0) return true;
  if (!FullFolderPath(KeptSaveTo)) return false;
  CopyText(App.SaveToFolder, sizeof App.SaveToFolder, KeptSaveTo);
  AppendBackslashIfMissing(App.SaveToFolder, sizeof App.SaveToFolder);
  return true;
}

void KeptSaveToFolderMissingNote() {
  AppendLog(FormatText(Text("Warning: The folder to store the received files, %s, is not found; %s is used instead.",
                            "警告：保存先のフォルダ %s が見つかりません。代わりに %s に保存します。"),
                       KeptSaveTo, App.SaveToFolder));
  CountWarning();
}

void SaveToFolderKeep() {
  if (std::strlen(App.SaveToFolder) >= sizeof KeptSaveTo || std::strcmp(KeptSaveTo, App.SaveToFolder) == 0) return;
  CopyText(KeptSaveTo, sizeof KeptSaveTo, App.SaveToFolder);
  SendOptionsSave();
}
