// The sending options kept between runs in VOK$OPTS.TXT in the program's folder, and the
// start-up switches that set them.
#pragma once

// The landing form a switch of the command line names, -1 when none does: "-ITEMTOP" the
// dropped item as the top, "-FULLPATH" its whole folder chain; -ITEMTOP wins when both are
// given. The line is read as ChooseLanguage leaves it: upper-cased and trimmed.
int LandingSwitchIn(const char* commandLine);
// The landing form the file's text names: a line LANDING=ITEM or LANDING=FULL (letters of
// either case, blanks around it ignored); any other text means the full-path form.
int LandingInOptionsText(const char* text);
// Reads the file (missing, unreadable or odd: the full-path form); a switch given sets the
// form for this run and is kept, as a choice in the menu is.
void SendOptionsStart(int landingSwitch);
// Writes the file with the options as they stand.
void SendOptionsSave();
const char* SendOptionsPath();
