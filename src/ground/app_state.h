// The global application record: the state that several subsystems share, one static
// instance for the whole run (defined in app_state.cpp).
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <cstdint>

enum LanguageChoice : int { LanguageEnglish = 0, LanguageJapanese = 1 };

// Values of SendState (the sender's state machine).
enum SendStateValue : int {
  SendIdle = 0,
  AwaitDirReply = 1,
  AwaitChoice = 2,
  AwaitNewName = 3,
  Verifying = 4,
  AwaitCreateReply = 5,
  SendingData = 6,
  AwaitClose = 7,
  AwaitAbortDone = 8,
};

// Values of PromptChoice and ApplyToAllChoice.
enum PromptChoiceValue : int {
  TransmitIfLater = 1,
  Overwrite = 2,
  RenameFile = 4,
  DontTransmit = 8,
  ApplyToAllFlag = 0x80,
};

struct AppState {
  int Language;                  // LanguageEnglish or LanguageJapanese, fixed at start-up
  char ExecutableFolder[1024];   // the program's folder, without trailing backslash
  char HostListPath[1024];       // ExecutableFolder\VOK$HOST.TXT
  char SaveToFolder[1024];       // always ends with a backslash
  char SaveToCommitted[1024];    // SaveToFolder when the save-to dialog was opened
  int UsePeerFolder;             // received files go below SaveToFolder\PeerName\ .
  int FreeSpaceDialogOnly;       // UpdateFreeSpace leaves the main window's pane alone
  uint64_t FreeSpace;            // bytes free on SaveToFolder's volume at the last UpdateFreeSpace
  FILETIME BaseTime;             // UTC instant of local 1980-01-01 00:00:00

  HINSTANCE Instance;
  HFONT WindowFont;              // stock OEM fixed font
  HBRUSH WhiteBrush;             // stock white brush
  HBRUSH BackgroundBrush;        // RGB(255, 255, 192)
  HACCEL Accelerators;           // resource 104

  HWND MainWindow;
  HWND ExistingFilePrompt;
  HWND SaveToDialog;
  HWND ConnectDialog;
  HWND LogWindow;
  HWND RenameBox;
  HWND PairingWindow;            // "Trust this PC?"
  HWND TrustedPcsWindow;         // the trusted PCs and their Forget button

  UINT_PTR MainTimerId;          // the running 50 ms timer, 0 while none runs

  // Connection flags.
  int IdleRequested;
  int AwaitingReply;
  int CommandConnected;
  int DataConnected;

  // Handshake results.
  int HelloReceived;
  int BaseTimeReceived;
  int PeerLargeFiles;
  // Extensions between two VOKs: each side names its own in one FEATURES line before HELLO;
  // one is used only when both named it.
  int FeaturesReceived;
  int PeerTotals;                // the peer takes TOTALS lines (the sender's totals)
  int PeerPipeline;              // both sides pipeline round trips (DIR ahead, data with CREATE)
  int PeerOverlap;               // with PIPELINE: the next file's CREATE may come before this one's CLOSE
  int PeerCancel;                // the sender says that its user cancelled the file it aborts (CANCEL)
  int PeerConfirm;               // with PIPELINE: a CREATE on an answer given ahead goes as CREATENEW
  int PeerUtf8;                  // paths and ECHO text travel in UTF-8, not in the code page (UTF8)
  FILETIME PeerBaseTime;
  char LocalName[256];
  char PeerName[256];

  // Sender state outside the SenderState record.
  int SendState;                 // SendStateValue
  int FileSentAhead;             // OVERLAP: the next file went before the current file's CLOSE (send_ahead)
  int PromptChoice;              // 0 while unanswered, else PromptChoiceValue bits
  int ApplyToAllChoice;          // 0, or the choice applied to all files
};

extern AppState App;

// The text of the current Language: every user-visible text is such a pair.
inline const char* Text(const char* english, const char* japanese) {
  return App.Language == LanguageJapanese ? japanese : english;
}
