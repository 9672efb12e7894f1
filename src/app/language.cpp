// The interface Language, chosen once at start-up from the command line or the system.
#include "app/startup.h"
#include "app/app_state.h"
#include <cstring>

// A switch on the command line outranks the system language, and -JAPANESE wins when both switches
// are present. Upper-casing comes first so that the switches match in any letter case.
constexpr LANGID JapaneseLanguageId = 0x0411;

static void UpperCaseInPlace(char* text) {
  for (char* c = text; *c; c++)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
}

static void TrimBlanksInPlace(char* text) {
  size_t lead = 0;
  while (text[lead] == ' ') lead++;
  // The ranges overlap, hence memmove; the extra byte carries the terminating NUL.
  memmove(text, text + lead, strlen(text + lead) + 1);
  size_t length = strlen(text);
  while (length > 0 && text[length - 1] == ' ') text[--length] = 0;
}

int ChooseLanguage(char* commandLine, LANGID systemLanguage) {
  UpperCaseInPlace(commandLine);
  TrimBlanksInPlace(commandLine);
  if (strstr(commandLine, "-JAPANESE")) return LanguageJapanese;
  if (strstr(commandLine, "-ENGLISH")) return LanguageEnglish;
  return systemLanguage == JapaneseLanguageId ? LanguageJapanese : LanguageEnglish;
}
