// The outgoing command queue's hand-over to the CommandChannel: the bound of its send buffer,
// past which a peer that does not read is disconnected.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "test_program.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "connection/command_queue.h"
#include "connection/connection.h"
#include "net/socket_endpoint.h"

namespace {

class ConnectionCommandQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLogForTests();
    CommandQueueDiscard();
    EndpointReset(CommandChannel);
  }
  void TearDown() override {
    CommandQueueDiscard();
    EndpointReset(CommandChannel);
    App.CommandConnected = 0;
    App.IdleRequested = 0;
  }
};

TEST_F(ConnectionCommandQueue, SendBufferTakesLinesUpToItsBoundAndOneByteMoreEndsTheConnection) {
  // The peer has read nothing: its unread bytes fill the buffer to one line short of the bound.
  CommandChannel.state = Connected;
  App.CommandConnected = 1;
  ASSERT_EQ(EndpointReserveSend(CommandChannel, CommandSendLimit - 100), 1);
  CommandChannel.sendLength = CommandSendLimit - 100;
  CommandQueueAppend(std::string(99, 'x').c_str());
  CommandQueueHandOver();
  EXPECT_EQ(CommandChannel.sendLength, CommandSendLimit);
  EXPECT_EQ(CommandChannel.state, Connected);
  EXPECT_EQ(Log.LogBuffer[0], 0);

  CommandQueueAppend("");
  CommandQueueHandOver();
  EXPECT_EQ(CommandChannel.state, Failed);
  EXPECT_EQ(CommandChannel.lastError, static_cast<uint32_t>(WSAENOBUFS));
  EXPECT_EQ(CommandChannel.sendLength, CommandSendLimit);
  EXPECT_EQ(CommandQueue.queuedLength, 0u);
  EXPECT_NE(strstr(Log.LogBuffer, "Error:No buffer space is available.\r\n"), nullptr);
  SuperviseLostChannels();
  EXPECT_TRUE(App.IdleRequested);
}

}  // namespace
