// The interface Language, chosen once at start-up from the command line or the system.
#include "program/startup.h"
#include "ground/app_state.h"
#include "ground/text_scan.h"
#include <cstring>

constexpr LANGID JapaneseLanguageId = 0x0411;

static void UpperCaseInPlace(char* text) {
  for (char* c = text; *c; c++)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
}

int ChooseLanguage(char* commandLine, LANGID systemLanguage) {
  UpperCaseInPlace(commandLine);
  TrimBlanks(commandLine);
  if (strstr(commandLine, "-JAPANESE")) return LanguageJapanese;
  if (strstr(commandLine, "-ENGLISH")) return LanguageEnglish;
  return systemLanguage == JapaneseLanguageId ? LanguageJapanese : LanguageEnglish;
}
