// The connection-lost line: why, which files stood where, what goes on next time, in both
// languages; the reason that stands when the two channels end differently; and the return to
// idle that logs it only for a connection that was lost, not for one the user ended.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "test_program.h"
#include "connection/connection.h"
#include "connection/connection_loss.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "net/socket_endpoint.h"
#include "program/connection_lost.h"
#include "program/return_to_idle.h"
#include "receive/receive_state.h"
#include "send/sender_state.h"
#include "ui/main_window.h"

namespace {

class ConnectionLost : public ::testing::Test {
 protected:
  // The order matters: ReturnToIdle writes to the log itself, so the log is zeroed after it.
  void SetUp() override {
    ResetLogForTests();
    App.IdleRequested = 1;
    ReturnToIdle();
    memset(&Log, 0, sizeof Log);
    SendMessageA(Main.SendListBox, LB_RESETCONTENT, 0, 0);
  }
  // The handles are reset before ReturnToIdle, which closes files it finds open and would
  // otherwise be given the made-up LooksOpen value. The loss is cleared first too, so that no line
  // is logged for it.
  void TearDown() override {
    App.Language = LanguageEnglish;
    Sender.SendFile = INVALID_HANDLE_VALUE;
    Receiver.ReceiveFile = INVALID_HANDLE_VALUE;
    ConnectionLossClear();
    SendMessageA(Main.SendListBox, LB_RESETCONTENT, 0, 0);
    App.IdleRequested = 1;
    ReturnToIdle();
  }
  // Adds to whatever the list already holds, so callers empty it between cases.
  static void Queue(int entries) {
    for (int i = 0; i < entries; ++i)
      SendMessageA(Main.SendListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("C:\\queued.txt"));
  }
};

// A handle that only has to look open: the line never touches the file.
HANDLE const LooksOpen = reinterpret_cast<HANDLE>(0x1234);

TEST_F(ConnectionLost, LineSaysWhyWhereAndWhatGoesOn) {
  // The percentages are rounded down. Sending, 1000000 - 630000 = 370000 handed over gives 37%;
  // receiving, 1999999 of 2000000 gives 99%, so an unfinished file doesn't show as 100%.
  // AwaitClose with nothing left to read does give 100%.
  struct Case {
    int language;
    int cause;
    // The code is put into words only for LossSocketError, where WSAETIMEDOUT becomes "Socket has
    // timed out". A reset has its own wording.
    uint32_t code;
    int sendState;
    uint64_t localSize, bytesToRead;   // sending: what is still to be handed to the socket
    uint64_t receiveSize, received;    // receiving: 0 for no file open
    // The counts 12, 1 and 0 cover the plural, the singular and the empty list, each with a
    // sentence of its own in English.
    int queued;
    const char* expected;
  } cases[] = {
      {LanguageEnglish, LossPeerClosed, 0, SendingData, 1000000, 630000, 0, 0, 12,
       "Connection lost: the peer closed it. 12 entries are still queued and go on after the next connection."
       " Handed 37% of C:\\data\\big.iso to the connection."},
      {LanguageEnglish, LossReset, WSAECONNRESET, SendIdle, 0, 0, 2000000, 500000, 0,
       "Connection lost: it was reset. Nothing is queued. Received 25% of Z:\\in\\vm\\part.bin."},
      {LanguageEnglish, LossSilence, 0, AwaitClose, 3000, 0, 2000000, 1999999, 1,
       "Connection lost: nothing arrived for 30 seconds. 1 entry is still queued and goes on after the next"
       " connection. Handed 100% of C:\\data\\big.iso to the connection. Received 99% of Z:\\in\\vm\\part.bin."},
      // Waiting for the user's answer, no bytes were on their way: no file is named.
      {LanguageEnglish, LossSocketError, WSAETIMEDOUT, AwaitChoice, 3000, 3000, 0, 0, 1,
       "Connection lost: Socket has timed out. 1 entry is still queued and goes on after the next connection."},
      {LanguageEnglish, LossPeerClosed, 0, AwaitCreateReply, 5000, 5000, 0, 0, 1,
       "Connection lost: the peer closed it. 1 entry is still queued and goes on after the next connection."
       " Handed 0% of C:\\data\\big.iso to the connection."},
      {LanguageJapanese, LossPeerClosed, 0, SendingData, 1000000, 630000, 0, 0, 12,
       "接続が切れました：相手が接続を閉じました。送信リストに 12 件残っており、次の接続で続けて送信します。"
       "37% まで接続に渡した C:\\data\\big.iso は中断しました。"},
      {LanguageJapanese, LossSilence, 0, SendIdle, 0, 0, 2000000, 500000, 0,
       "接続が切れました：30 秒間何も届きませんでした。送信リストは空です。"
       "25% まで受信した Z:\\in\\vm\\part.bin は中断しました。"},
      {LanguageJapanese, LossSocketError, WSAETIMEDOUT, SendIdle, 0, 0, 0, 0, 1,
       "接続が切れました：ソケットがタイムアウトしました。送信リストに 1 件残っており、次の接続で続けて送信します。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    App.Language = c.language;
    ConnectionLossClear();
    // The third value is the length of the silence in seconds, which the line quotes; the other
    // causes have none.
    ConnectionLoss = {c.cause, c.code, c.cause == LossSilence ? 30u : 0u};
    App.SendState = c.sendState;
    // Both paths are filled in for each row, even where the line must not name them. The send
    // state alone decides whether the sent file is mentioned, and the open handle whether the
    // received one is.
    strcpy(Sender.LocalPath, "C:\\data\\big.iso");
    Sender.LocalSize = c.localSize;
    Sender.BytesToRead = c.bytesToRead;
    strcpy(Receiver.ReceivePath, "Z:\\in\\vm\\part.bin");
    Receiver.ReceiveFile = c.receiveSize ? LooksOpen : INVALID_HANDLE_VALUE;
    Receiver.ReceiveSize = c.receiveSize;
    Receiver.ReceivedBytes = c.received;
    SendMessageA(Main.SendListBox, LB_RESETCONTENT, 0, 0);
    Queue(c.queued);
    // Stops here on null, because building a std::string from a null pointer is undefined.
    ASSERT_NE(ConnectionLostLine(), nullptr);
    EXPECT_EQ(std::string(ConnectionLostLine()), c.expected);
  }
  App.SendState = SendIdle;
  ConnectionLossClear();
  // With no cause noted there is no line at all, and callers must expect null.
  EXPECT_EQ(ConnectionLostLine(), nullptr);
}

// Wine reports a reset as an orderly close; Windows sends the reset's error with the close.
TEST_F(ConnectionLost, TheReasonThatTellsMostStandsWhateverCameFirst) {
  SocketEndpoint endpoint = {};
  endpoint.socket = INVALID_SOCKET;
  // The macro packs the event into the low word and the error into the high word, as a socket
  // window message carries them. The handler must keep that error in closeError, since it is all
  // that tells a reset from an orderly close.
  EndpointHandleEvent(endpoint, WSAMAKESELECTREPLY(FD_CLOSE, WSAECONNRESET));
  EXPECT_EQ(endpoint.state, ClosedByPeer);
  EXPECT_EQ(endpoint.closeError, uint32_t(WSAECONNRESET));

  SocketEndpoint orderly = {};
  orderly.socket = INVALID_SOCKET;
  // A close with closeError 0 counts as the peer closing in order.
  orderly.state = ClosedByPeer;
  SocketEndpoint failed = {};
  failed.state = Failed;
  failed.lastError = WSAETIMEDOUT;

  // The steps climb in rank: an orderly close gives way to a socket error, and that to a reset.
  ConnectionLossNoteClose(orderly);
  EXPECT_EQ(ConnectionLoss.cause, LossPeerClosed);
  ConnectionLossNoteFailure(failed);
  EXPECT_EQ(ConnectionLoss.cause, LossSocketError);
  EXPECT_EQ(std::string(ConnectionLossReason()), "Socket has timed out");
  ConnectionLossNoteClose(endpoint);
  EXPECT_EQ(ConnectionLoss.cause, LossReset);
  // Now the weaker reasons arrive last, and neither may replace the reset.
  ConnectionLossNoteClose(orderly);
  ConnectionLossNoteFailure(failed);
  EXPECT_EQ(ConnectionLoss.cause, LossReset);
  // Silence replaces even the reset noted before it.
  ConnectionLossNoteSilence(30);
  EXPECT_EQ(std::string(ConnectionLossReason()), "nothing arrived for 30 seconds");
  // A channel that is still connected tells nothing.
  ConnectionLossClear();
  // lastError still holds WSAETIMEDOUT here, so it is the state, not a leftover error, that
  // decides whether a failure is noted.
  failed.state = Connected;
  ConnectionLossNoteFailure(failed);
  EXPECT_EQ(ConnectionLoss.cause, LossNone);
}

TEST_F(ConnectionLost, ReturnToIdleLogsTheLineOnlyForALostConnection) {
  // Three things must come together for the line: the peer closed, the connection was up, and
  // there was something left to do. Each of the last three rows takes one of them away.
  struct Case {
    const char* what;
    bool peerClosed;
    bool connected;
    int queued;
    bool logged;
  } cases[] = {
      {"the peer closed the connection with entries queued here", true, true, 2, true},
      {"the user pressed Disconnect", false, true, 2, false},
      {"a close before the connection was up", true, false, 2, false},
      {"the peer's user disconnected while nothing was under way", true, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memset(&Log, 0, sizeof Log);
    Queue(c.queued);
    // The flags must be set before the close is reported and before ReturnToIdle, which clears
    // them.
    App.CommandConnected = App.DataConnected = c.connected;
    if (c.peerClosed) CommandChannelClosed();
    App.IdleRequested = 1;
    ReturnToIdle();
    std::string log = Log.LogBuffer;
    const std::string line = "Connection lost: the peer closed it. 2 entries are still queued and go on after the "
                             "next connection.\r\n";
    // Compares the whole log, so a stray extra line fails as well as a missing one. The separator
    // is written in either case.
    EXPECT_EQ(log, (c.logged ? line : std::string()) + DashedSeparator + "\r\n");
    // Forgotten with the connection: the next return to idle says nothing of it.
    memset(&Log, 0, sizeof Log);
    // The connection looks up again and the queue is still filled, so in the first row only the
    // forgotten reason can keep the line out.
    App.CommandConnected = 1;
    App.IdleRequested = 1;
    ReturnToIdle();
    EXPECT_EQ(std::string(Log.LogBuffer).find("Connection lost"), std::string::npos);
    SendMessageA(Main.SendListBox, LB_RESETCONTENT, 0, 0);
  }
}

}  // namespace
