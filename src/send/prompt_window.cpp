// The existing-file prompt ("VOK_Prompt"): the remote name, the comparison of the two
// files, four choices, "Apply to all files." and OK. Its only output is PromptChoice.
#include "send/prompt_window.h"
#include "ground/app_state.h"
#include "ui/window_helpers.h"

// Builds the prompt's controls when its window is created and turns a click on OK into
// App.PromptChoice. The handles kept here let ShowExistingFilePrompt fill in the texts and clear
// the checks before each showing. OK neither hides the window nor sends anything: ChoiceStep finds
// the nonzero choice, and ApplyChoice hides the prompt and acts on it.
PromptControls Prompt;

// Auto radio buttons clear one another when clicked, so no code here has to keep the choice
// single.
static HWND MakeChoice(HWND window, int y, const char* english, const char* japanese) {
  return CreateTopWindow(0, "Button", Text(english, japanese),
                         WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 8, y, 304, 25, window);
}

static void PromptOnCreate(HWND window) {
  // Wide: the name is shown as it is, whatever the code page writes.
  Prompt.NameBox = CreateWideControl(WS_EX_CLIENTEDGE, L"MyEditW",
                                     WS_CHILD | WS_VISIBLE | ES_READONLY | ES_AUTOHSCROLL, 8, 8,
                                     304, 25, window);
  Prompt.Details = CreateTopWindow(0, "Static", "",
                                   WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 9, 35,
                                   304, 75, window);
  Prompt.Choice[0] = MakeChoice(window, 110, "Transmit if modified time is later.",
                                "更新時刻が新しければ送信する。");
  Prompt.Choice[1] = MakeChoice(window, 135, "Transmit by overwriting.", "上書きで送信する。");
  Prompt.Choice[2] = MakeChoice(window, 160, "Transmit by changing filename.",
                                "名前を変更して送信する。");
  Prompt.Choice[3] = MakeChoice(window, 185, "Don't transmit.", "送信しない。");
  Prompt.AllFilesBox = CreateTopWindow(0, "Button",
                                       Text("Apply to all files.",
                                            "すべてのファイルに対して適用する。"),
                                       WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 8, 210, 304, 25,
                                       window);
  Prompt.OkButton = CreateTopWindow(0, "Button", "OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 8,
                                    235, 300, 25, window);
}

// With no button checked the choice stays 0, which ChoiceStep takes as not answered yet, so the
// prompt remains open.
static void PromptOnOk() {
  static const int values[4] = {TransmitIfLater, Overwrite, RenameFile, DontTransmit};
  int choice = 0;
  for (int i = 0; i < 4 && choice == 0; ++i)
    if (SendMessageA(Prompt.Choice[i], BM_GETCHECK, 0, 0) == BST_CHECKED) choice = values[i];
  // The flag is added only to a real choice, and only while the box is enabled;
  // ShowExistingFilePrompt disables it after a resume check.
  if (choice != 0 && IsWindowEnabled(Prompt.AllFilesBox) &&
      SendMessageA(Prompt.AllFilesBox, BM_GETCHECK, 0, 0) == BST_CHECKED)
    choice |= ApplyToAllFlag;
  App.PromptChoice = choice;
}

static void PromptOnCommand(WPARAM wParam, LPARAM lParam) {
  // A button click carries notification code 0 and the button's handle. Menu commands also have
  // code 0 but a null handle, which the null test keeps from matching a button not yet created.
  if (HIWORD(wParam) == 0 && reinterpret_cast<HWND>(lParam) == Prompt.OkButton &&
      Prompt.OkButton != nullptr)
    PromptOnOk();
}

LRESULT CALLBACK PromptWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      PromptOnCreate(window);
      return 0;
    case WM_CLOSE:
      // Closing the prompt closes the main window instead of counting as an answer; PromptChoice
      // is left as it was.
      DestroyWindow(App.MainWindow);
      return 0;
    case WM_COMMAND:
      PromptOnCommand(wParam, lParam);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}
