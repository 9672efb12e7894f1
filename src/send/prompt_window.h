// The existing-file prompt ("VOK_Prompt") and the rename box ("VOK_InputBox").
#pragma once
#include <windows.h>

// Shares the control handles of the existing-file prompt and the rename box, together with both
// window procedures, so that code outside either window can reach its controls.
struct PromptControls {
  HWND NameBox;
  HWND Details;
  HWND Choice[4];
  HWND AllFilesBox;
  HWND OkButton;
};
extern PromptControls Prompt;

struct RenameBoxControls {
  HWND Edit;
  HWND OkButton;
  HWND CancelButton;
};
extern RenameBoxControls Rename;

LRESULT CALLBACK PromptWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK RenameBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
