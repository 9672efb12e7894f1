// The options kept between runs in VOK$OPTS.TXT in the program's folder (the sending side's
// landing form, the receiving folder and whether other VOKs find this one), and the start-up
// switches that set the landing form.
#pragma once
#include <cstddef>

// The landing form a switch of the command line names, -1 when none does: "-ITEMTOP" the
// dropped item as the top, "-FULLPATH" its whole folder chain; -ITEMTOP wins when both are
// given. The line is read as ChooseLanguage leaves it: upper-cased and trimmed.
int LandingSwitchIn(const char* commandLine);
// The landing form the file's text names: a line LANDING=ITEM or LANDING=FULL (letters of
// either case, blanks around it ignored); any other text means the full-path form.
int LandingInOptionsText(const char* text);
// The receiving folder the file's text names: the first line SAVETO=<folder> (the key in
// letters of either case, blanks around the line ignored), copied into folder when it is not
// empty and shorter than size; false when there is no such line or its folder does not fit.
bool SaveToInOptionsText(const char* text, char* folder, size_t size);
// Whether other VOKs may find this one: false only for a line VISIBLE=OFF (the key and OFF in
// letters of either case, blanks around them ignored); a file without the line says true.
bool VisibleInOptionsText(const char* text);
// Whether the text says ONLYTRUSTED=ON: only trusted PCs are accepted (off when it does not).
bool OnlyTrustedInOptionsText(const char* text);
// Reads the file (missing, unreadable or odd: the full-path form and no kept folder); a switch
// given sets the form for this run and is kept, as a choice in the menu is.
void SendOptionsStart(int landingSwitch);
// Writes the file with the options as they stand.
void SendOptionsSave();
const char* SendOptionsPath();
// The kept receiving folder becomes SaveToFolder when it is a folder that exists (a full path);
// false when the file names one that does not, and SaveToFolder stays the default.
bool KeptSaveToFolderUse();
// Says that the kept receiving folder was not found and which one is used instead.
void KeptSaveToFolderMissingNote();
// The save-to dialog's OK: SaveToFolder is kept for the next runs.
void SaveToFolderKeep();
