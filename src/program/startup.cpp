// Start-up: prepares the global record, chooses the Language, creates every window class and
// window, starts the socket layer and both channels, and brings the program into idle.
#include "program/startup.h"
#include "ground/app_state.h"
#include "ground/folders.h"
#include "ground/log.h"
#include "ground/log_file.h"
#include "ground/text_copy.h"
#include "connection/connection.h"
#include "program/return_to_idle.h"
#include "net/socket_endpoint.h"
#include "program/command_dispatch.h"
#include "receive/data_reception.h"
#include "receive/files.h"
#include "receive/receive_worker.h"
#include "receive/receive_state.h"
#include "send/prompt_window.h"
#include "send/sender_state.h"
#include "send/send_worker.h"
#include "send/transmission.h"
#include "ui/log_window.h"
#include "ui/main_window.h"
#include "ui/save_to_dialog.h"
#include "ui/display_batch.h"
#include "ui/window_helpers.h"
#include "ui/counters.h"
#include "program/main_commands.h"
#include "program/send_commands.h"
#include "program/send_options.h"
#include "program/discovery_commands.h"
#include "program/trust_commands.h"
#include "connection/pairing_window.h"
#include "connection/secure_link.h"
#include "connection/discovery.h"
#include <commctrl.h>
#include <cstring>

constexpr int MainIconResource = 102;
constexpr int JapaneseMenuResource = 101;
constexpr int EnglishMenuResource = 103;
constexpr int AcceleratorResource = 104;
constexpr DWORD MainWindowStyle = WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD ToolWindowExStyle = WS_EX_TOOLWINDOW;

static int Fail(const char* text) {
  ShowFailure(text);
  CleanUp();
  return 1;
}

static void ComputeBaseTime() {
  FILETIME local = {};
  DosDateTimeToFileTime(0x0021, 0x0000, &local);
  LocalFileTimeToFileTime(&local, &App.BaseTime);
}

// Returns the landing form a switch names, -1 for none.
static int ChooseLanguageFrom(const char* commandLine) {
  static char line[32768];
  memset(line, 0, sizeof line);
  CopyText(line, sizeof line, commandLine ? commandLine : "");
  App.Language = ChooseLanguage(line, GetSystemDefaultLangID());
  return LandingSwitchIn(line);
}

// 0, or the exit code after the failure message.
static int RegisterArrowEdit() {
  WNDCLASSA editClass = {};
  if (!GetClassInfoA(nullptr, "Edit", &editClass)) return Fail("Unable to get class information.");
  editClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  editClass.lpszClassName = "MyEdit";
  // Registered under our own instance so that CreateWindow finds it with App.Instance.
  editClass.hInstance = App.Instance;
  if (!RegisterClassA(&editClass)) return Fail("Unable to register class.");
  // The same edit taking wide text, for the fields that show or take a name as it is.
  WNDCLASSW wideClass = {};
  if (!GetClassInfoW(nullptr, L"Edit", &wideClass)) return Fail("Unable to get class information.");
  wideClass.hCursor = editClass.hCursor;
  wideClass.lpszClassName = L"MyEditW";
  wideClass.hInstance = App.Instance;
  if (!RegisterClassW(&wideClass)) return Fail("Unable to register class.");
  return 0;
}

static void CreateMainWindow() {
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
  InitCommonControlsEx(&classes);
  HICON icon = LoadIconA(App.Instance, MAKEINTRESOURCEA(MainIconResource));
  int menu = App.Language == LanguageJapanese ? JapaneseMenuResource : EnglishMenuResource;
  RegisterMainClass(MainWindowProc, icon, App.BackgroundBrush, menu, "VOK_Main");
  App.MainWindow = CreateTopWindow(0, "VOK_Main", nullptr, MainWindowStyle, CW_USEDEFAULT,
                                   CW_USEDEFAULT, 640, 486, nullptr);
  // The window keeps its size: no Size or Maximize in its system menu.
  HMENU systemMenu = GetSystemMenu(App.MainWindow, FALSE);
  DeleteMenu(systemMenu, SC_SIZE, MF_BYCOMMAND);
  DeleteMenu(systemMenu, SC_MAXIMIZE, MF_BYCOMMAND);
  DrawMenuBar(App.MainWindow);
}

static HWND CreateHiddenWindow(WNDPROC procedure, const char* className, DWORD extendedStyle,
                               const char* title, int width, int height) {
  RegisterMainClass(procedure, nullptr, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)), 0, className);
  return CreateTopWindow(extendedStyle, className, title, WS_CAPTION, CW_USEDEFAULT, CW_USEDEFAULT,
                         width, height, nullptr);
}

static void CreateOtherWindows() {
  App.ExistingFilePrompt = CreateHiddenWindow(
      PromptWindowProc, "VOK_Prompt", WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
      Text("The following file already exists. Transmit?", "以下のファイルは既に存在します。送信しますか？"),
      320, 267);
  App.SaveToDialog = CreateHiddenWindow(
      SaveToDialogProc, "VOK_SaveTo", ToolWindowExStyle,
      Text("Choose the folder to store the received files.", "保存先の設定"), 640, 94);
  App.ConnectDialog = CreateHiddenWindow(
      ConnectDialogProc, "VOK_Connect", ToolWindowExStyle,
      Text("Please input remote host's address.", "接続先を指定してください。"), 524, 176);
  App.LogWindow = CreateHiddenWindow(LogWindowProc, "VOK_EventLog", ToolWindowExStyle,
                                     Text("Log Window", "通信ログの表示"), 626, 310);
  App.RenameBox = CreateHiddenWindow(RenameBoxProc, "VOK_InputBox", ToolWindowExStyle, nullptr, 524, 66);
  App.PairingWindow = CreateHiddenWindow(PairingWindowProc, "VOK_Pairing", WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                                         Text("Trust this PC?", "このPCを信頼しますか？"), 424, 173);
  App.TrustedPcsWindow = CreateHiddenWindow(TrustedPcsWindowProc, "VOK_TrustedPCs", ToolWindowExStyle,
                                            Text("Trusted PCs", "信頼するPC"), 576, 189);
}

static void StartChannels() {
  // up: each channel's socket events reach the connection's callbacks and the line slices.
  EndpointInit(CommandChannel, CommandChannelClosed, CommandChannelAccepted, CommandChannelConnected,
               ReceiveCommandBytes);
  EndpointInit(DataChannel, DataChannelClosed, DataChannelAccepted, DataChannelConnected,
               ReceiveDataBytes);
  DataChannel.receiveBudget = DataReceiveGrowth;
}

static void SetMainTitle() {
  char address[256] = {};
  CopyText(address, sizeof address, LocalAddressText());
  SetWindowTextA(App.MainWindow, FormatText("VOK  %s [%s]", CommandChannel.localHostName, address));
}

// The log file could not be kept: said once, and the run goes on without it.
static void NoteLogFileFailure() {
  AppendLog(FormatText(Text("Warning: The log cannot be written to %s; from now on it is kept in the log window only.",
                            "警告：ログを %s に書き込めません。これ以降のログはログウィンドウにだけ残ります。"),
                       LogFilePath()));
  CountWarning();
}

// The calls that run up a floor, or back to the file that started a worker, go through what
// is registered here.
static void RegisterCallbacks() {
  // up: the log only notes its lines; the view that shows them is told of each line here.
  DisplayFollowsLog();
  // up: a window that cannot be made ends the program, which releases what start-up made.
  WindowFailureCleanUpSet(CleanUp);
  // The workers report to the reception and the data stream that start them, not by name.
  ReceiveWorkerReportTo({ReceiveWorkerProgressed, ReceiveWorkerFinished, ReceiveWorkerEndedBeforeStop});
  SendWorkerReportTo({SendWorkerProgressed, SendWorkerFinished, SendWorkerEndedBeforeStop});
  // up: the log file's failure is a counted warning, which the view shows.
  LogFileFailureReportTo(NoteLogFileFailure);
  // up: the save-to dialog's OK keeps its folder in the options file.
  SaveToChoiceReportTo(SaveToFolderKeep);
  // The end of a file's reception hands on the CREATE held behind it (OVERLAP).
  ReceptionEndReportTo(HandleHeldCreate);
  // up: the pairing window's buttons answer the trusted link's question.
  PairingWindowAnswerTo(SecureLinkUserAnswered);
}

int StartUp(HINSTANCE instance, const char* commandLine, int showCommand) {
  RegisterCallbacks();
  SenderStateClear();
  ReceiveStateClear();
  ComputeBaseTime();
  App.Instance = instance;
  App.WhiteBrush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  App.WindowFont = static_cast<HFONT>(GetStockObject(OEM_FIXED_FONT));
  const int landingSwitch = ChooseLanguageFrom(commandLine);
  if (!FindExecutableFolder()) return Fail("Unable to know where I am.");
  ChooseDefaultSaveToFolder();
  SendOptionsStart(landingSwitch);
  const bool keptFolderFound = KeptSaveToFolderUse();
  App.UsePeerFolder = 1;
  App.BackgroundBrush = CreateSolidBrush(RGB(255, 255, 192));
  if (App.BackgroundBrush == nullptr) return Fail("Unable to create brush.");
  if (int failure = RegisterArrowEdit()) return failure;
  App.Accelerators = LoadAcceleratorsA(App.Instance, MAKEINTRESOURCEA(AcceleratorResource));
  if (App.Accelerators == nullptr) return Fail("Unable to load shortcut.");
  CreateMainWindow();
  CreateOtherWindows();
  SendMenuItemsShow();
  DiscoveryMenuItemShow();
  TrustMenuItemShow();
  // The banner is the file's first line of the run too.
  LogFileStart(App.ExecutableFolder);
  AppendLog("********************* Vokato (Ver. 0.13) *********************");
  if (!keptFolderFound) KeptSaveToFolderMissingNote();
  BuildHostListPath();
  if (!SocketLayerStart()) return Fail("Winsock Initialize failed.");
  StartChannels();
  SetMainTitle();
  ShowLocalIdentity();
  DiscoveryStart();
  App.IdleRequested = 1;
  ReturnToIdle();
  ShowWindow(App.MainWindow, showCommand);
  UpdateWindow(App.MainWindow);
  App.MainTimerId = SetTimer(App.MainWindow, 1, 50, nullptr);
  return 0;
}
