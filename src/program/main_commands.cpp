// The main window's buttons, menu commands and accelerator keys.
#include "program/main_commands.h"
#include <cstdio>
#include "ui/main_window.h"
#include "ui/display_batch.h"
#include "ui/log_window.h"
#include "ui/save_to_dialog.h"
#include "ui/send_list_queue.h"
#include "ground/name_forms.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "connection/command_queue.h"
#include "connection/secure_link.h"
#include "connection/connection.h"
#include "program/return_to_idle.h"
#include "program/send_commands.h"
#include "program/discovery_commands.h"
#include "program/trust_commands.h"
#include "connection/discovery.h"
#include "send/sender_state.h"
#include "send/send_ahead.h"
#include "digest/digest_job.h"
#include "send/send_tally.h"
#include "ground/text_scan.h"
#include <cstring>
#include "ui/send_list_box.h"
#include "send/send_summary.h"

constexpr int ResumeNow = 2;
constexpr int DontResume = 3;

// The hashing of the file being sent stops; SendPump acts on the choice at its next run.
static void ChooseResume(int choice) {
  DigestStop(SenderDigest);
  Sender.ResumeChoice = choice;
  Sender.SenderVerifyPending = 0;
  SetSendingDisplay("", 0, "");
}

// True when the click was one of the three buttons.
static bool OnButton(HWND button) {
  if (button == nullptr) return false;
  if (button == Main.DisconnectButton) {
    // What is queued for the peer goes before the close: the end of a transfer that is over,
    // a chat line sent a moment ago.
    SendOverallEndBeforeDisconnect();
    CommandQueueHandOver();
    App.IdleRequested = 1;
    ReturnToIdle();
  } else if (button == Main.ResumeNowButton) {
    ChooseResume(ResumeNow);
  } else if (button == Main.DontResumeButton) {
    ChooseResume(DontResume);
  } else {
    return false;
  }
  return true;
}

static void SendMessageLine() {
  // Until the trusted link is complete a chat line would go in clear, or end the connection.
  if (GetFocus() != Main.MessageLine || !App.CommandConnected || !SecureLinkReady()) return;
  char text[1024] = {};
  GetWindowTextA(Main.MessageLine, text, 1024);
  TrimBlanks(text);
  if (text[0] == 0) return;
  // The line is the code page's text; a UTF8 peer is sent it in UTF-8.
  const char* line = FormatText("%s>%s", App.LocalName, text);
  static char wire[3 * 2048];
  if (!App.PeerUtf8 || !Utf8FromCodePage(line, wire, sizeof wire)) snprintf(wire, sizeof wire, "%s", line);
  CommandQueueAppend(FormatText("ECHO %s", wire));
  AppendLog(FormatText("%s>%s", App.LocalName, text));
  SetWindowTextA(Main.MessageLine, "");
}

// Where the user is: over the main window. A log window already open stays where it was put.
static void ShowLogWindow() {
  if (!IsWindowVisible(App.LogWindow)) CentreOverMainWindow(App.LogWindow);
  SetFocus(App.LogWindow);
}

static void ShowAbout(HWND window) {
  if (App.IdleRequested) return;
  DisplayCatchUp();
  MessageBoxA(window, "Vokato  Ver. 0.13", "VOK", MB_OK);
}

static void OnMenuCommand(HWND window, int command) {
  switch (command) {
    case CommandSaveTo: OpenSaveToDialog(); break;
    case CommandQuit: DestroyWindow(window); break;
    case CommandConnect: OpenConnectDialog(); break;
    case CommandWait:
      WaitForConnection();
      // An open connect dialog on another PC lists this one at once.
      DiscoveryAnnounce();
      break;
    case CommandLogWindow: ShowLogWindow(); break;
    case CommandAbout: ShowAbout(window); break;
    case CommandEnter: SendMessageLine(); break;
    case CommandTab:
    case CommandShiftTab: SetFocus(Main.MessageLine); break;
    case CommandClearSendList:
      SendListMessageA(LB_RESETCONTENT, 0, 0);
      SendTallyListCleared(SendAheadEntry());
      break;
    case CommandAddFiles: QueueChosenFiles(window); break;
    case CommandAddFolder: QueueChosenFolder(window); break;
    case CommandPasteFiles: QueueClipboardFiles(window); break;
    default: break;
  }
}

// The sending commands concern the sender alone and are taken while a dialog is open too:
// a cancel closes the rename box it waits on.
void MainWindowCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  if (lParam == 0 && (SendingCommand(LOWORD(wParam)) || DiscoveryCommand(LOWORD(wParam)) ||
                        TrustCommand(LOWORD(wParam))))
    return;
  if (VisibleDialogOfMainWindow() != nullptr) return;
  if (HIWORD(wParam) == 0 && OnButton(reinterpret_cast<HWND>(lParam))) return;
  OnMenuCommand(window, LOWORD(wParam));
}

void MainWindowDropFiles(HDROP drop) {
  QueueFileList(drop);
  DragFinish(drop);
}
