// The pairing window ("Trust this PC?") and the Trusted PCs window: what they show, their
// keys and buttons, and Forget writing the trust file.
#include "test_program.h"
#include "connection/pairing_window.h"
#include "connection/secure_link.h"
#include "connection/secure_link_state.h"
#include "crypto/trust_file.h"
#include "ground/app_state.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Filled through NoteAnswer while a test runs. It is a vector and not a single flag so that a test
// can tell one answer from none or from two.
static std::vector<int> Answers;   // 1 trust, 0 don't trust

static void NoteAnswer(bool trusts) { Answers.push_back(trusts ? 1 : 0); }

class UiTrustWindows : public ::testing::Test {
 protected:
  // PairingWindowAnswerTo swaps the receiver of the user's answer for NoteAnswer, so the buttons
  // and keys pressed here never reach the secure link. Timer 1 of the main window is stopped so
  // that its ticks cannot run program work between the steps.
  void SetUp() override {
    StartProgramForTests();
    KillTimer(App.MainWindow, 1);
    ShowMainWindowAlone();
    Answers.clear();
    PairingWindowAnswerTo(NoteAnswer);
  }
  // The answer receiver outlasts a test, so the secure link's own one goes back in before the next
  // test. The trust file is deleted because a pairing left in it would show up in a later list.
  void TearDown() override {
    PairingWindowAnswerTo(SecureLinkUserAnswered);
    HideProgramWindows();
    DeleteFileA(TrustFileBesideProgram());
  }
};

// A 1 in the high word of wParam is how Windows marks a command that came from an accelerator key.
static void Command(HWND window, int command) { SendMessageA(window, WM_COMMAND, MAKEWPARAM(command, 1), 0); }

// The control id is sent as 0, so the window can tell its buttons apart only by the handle in
// lParam.
static void Click(HWND window, HWND button) {
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

TEST_F(UiTrustWindows, PairingWindowShowsThePeerAndNeverTrustsOnEnterAlone) {
  PairingWindowShow("OFFICE-PC", "192.168.1.20", "042917");
  EXPECT_TRUE(IsWindowVisible(App.PairingWindow));
  EXPECT_EQ(WindowText(App.PairingWindow), "Trust this PC?");
  EXPECT_EQ(WindowText(Pairing.NameBox), "OFFICE-PC");
  EXPECT_EQ(WindowText(Pairing.AddressLine), "192.168.1.20");
  EXPECT_EQ(WindowText(Pairing.CodeLine), "042917");
  EXPECT_EQ(WindowText(Pairing.TrustButton), "Trust");
  EXPECT_EQ(WindowText(Pairing.DontTrustButton), "Don't trust");
  EXPECT_EQ(GetWindowLongA(Pairing.DontTrustButton, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetFocus(), Pairing.DontTrustButton);
  // Centred over the main window.
  RECT main, pairing;
  GetWindowRect(App.MainWindow, &main);
  GetWindowRect(App.PairingWindow, &pairing);
  // Each centre is halved in whole pixels and may lose half a pixel, hence the small tolerance.
  EXPECT_NEAR((main.left + main.right) / 2, (pairing.left + pairing.right) / 2, 2);
  EXPECT_NEAR((main.top + main.bottom) / 2, (pairing.top + pairing.bottom) / 2, 2);

  struct Case {
    const char* what;
    void (*act)();
    int answer;
  };
  // The focus opens on Don't trust, so 40007 alone answers 0. After 40009 the focus is on Trust
  // and the same 40007 answers 1; a following 40010 moves it back, and the answer is 0 again.
  const Case cases[] = {
      {"Enter alone", [] { Command(App.PairingWindow, 40007); }, 0},
      {"Escape", [] { Command(App.PairingWindow, 40008); }, 0},
      {"closing the window", [] { SendMessageA(App.PairingWindow, WM_CLOSE, 0, 0); }, 0},
      {"Tab, then Enter", [] { Command(App.PairingWindow, 40009); Command(App.PairingWindow, 40007); }, 1},
      {"Tab twice, then Enter", [] { Command(App.PairingWindow, 40009); Command(App.PairingWindow, 40010); Command(App.PairingWindow, 40007); }, 0},
      {"the Trust button", [] { Click(App.PairingWindow, Pairing.TrustButton); }, 1},
      {"the Don't trust button", [] { Click(App.PairingWindow, Pairing.DontTrustButton); }, 0},
  };
  for (const Case& c : cases) {
    Answers.clear();
    // The window is shown afresh for each case, which puts the focus back on Don't trust;
    // otherwise a case would start where the last one left it.
    PairingWindowShow("OFFICE-PC", "192.168.1.20", "042917");
    c.act();
    // Comparing whole vectors also checks the count: {0} passes, while {} or {0, 0} fails.
    EXPECT_EQ(Answers, std::vector<int>{c.answer}) << c.what;
  }
  PairingWindowHide();
  EXPECT_FALSE(IsWindowVisible(App.PairingWindow));
}

// The fill byte is repeated over the whole identity key, so peers made with 1 and 2 have different
// keys. strcpy checks no lengths, so the texts must fit their fields.
static TrustedPeer Peer(uint8_t fill, const char* name, const char* address, const char* code) {
  TrustedPeer peer = {};
  memset(peer.identityKey, fill, sizeof peer.identityKey);
  strcpy(peer.name, name);
  strcpy(peer.folder, name);
  strcpy(peer.address, address);
  strcpy(peer.code, code);
  return peer;
}

// The heading is returned too, so the peers start at index 1 and two pairings give three lines.
// LB_GETTEXT is not told the size of the buffer, so a line must stay under 512 characters.
static std::vector<std::string> ListLines() {
  std::vector<std::string> lines;
  LRESULT count = SendMessageA(TrustedPcs.List, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char line[512] = {};
    SendMessageA(TrustedPcs.List, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(line));
    lines.push_back(line);
  }
  return lines;
}

TEST_F(UiTrustWindows, TrustedPcsWindowListsThePairingsAndForgetsTheChosenOne) {
  TrustList list = {};
  ASSERT_TRUE(TrustAdd(&list, Peer(1, "OFFICE-PC", "192.168.1.20", "042917")));
  ASSERT_TRUE(TrustAdd(&list, Peer(2, "laptop", "fe80::1%4", "900001")));
  ASSERT_TRUE(TrustFileSave(TrustFileBesideProgram(), list));
  // The file has to be saved before this call, because the window gets its two pairings from there
  // and not from the local list.
  OpenTrustedPcsWindow();
  EXPECT_TRUE(IsWindowVisible(App.TrustedPcsWindow));
  EXPECT_EQ(WindowText(App.TrustedPcsWindow), "Trusted PCs");
  EXPECT_EQ(ListLines(), (std::vector<std::string>{"Name       Address       Code",
                                                   "OFFICE-PC  192.168.1.20  042917",
                                                   "laptop     fe80::1%4     900001"}));
  // The heading line is no PC: Forget does nothing on it.
  SendMessageA(TrustedPcs.List, LB_SETCURSEL, 0, 0);
  Click(App.TrustedPcsWindow, TrustedPcs.ForgetButton);
  EXPECT_EQ(ListLines().size(), 3u);
  SendMessageA(TrustedPcs.List, LB_SETCURSEL, 1, 0);
  Click(App.TrustedPcsWindow, TrustedPcs.ForgetButton);
  // The columns shrink to what is left. With OFFICE-PC gone the longest name is laptop, 6
  // characters, so the addresses start at column 8 instead of 11.
  EXPECT_EQ(ListLines(), (std::vector<std::string>{"Name    Address    Code", "laptop  fe80::1%4  900001"}));
  TrustList read = {};
  // Reading the file back shows that Forget saved the change at once, while the window was still
  // open.
  ASSERT_EQ(TrustFileLoad(TrustFileBesideProgram(), &read), TrustFileRead);
  ASSERT_EQ(read.count, 1);
  EXPECT_STREQ(read.peers[0].name, "laptop");
  // laptop has moved up to index 1. Once it is forgotten no pairing is left, and the button goes
  // grey.
  SendMessageA(TrustedPcs.List, LB_SETCURSEL, 1, 0);
  Click(App.TrustedPcsWindow, TrustedPcs.ForgetButton);
  EXPECT_FALSE(IsWindowEnabled(TrustedPcs.ForgetButton));
  Command(App.TrustedPcsWindow, 40008);
  EXPECT_FALSE(IsWindowVisible(App.TrustedPcsWindow));
}
