// Waiting for and making connections: the wait action, the connect dialog with its host
// list, the channel callbacks, the supervision in the tick and this PC's own identity.
#pragma once
#include <winsock2.h>
#include <windows.h>
#include <cstdint>

struct ConnectDialogControls {
  HWND HostEntry;
  HWND ConnectButton;
  HWND CancelButton;
  HWND FoundList;  // the VOKs found on the network; choosing one fills HostEntry
};
extern ConnectDialogControls ConnectControls;

void WaitForConnection();
void OpenConnectDialog();
void ConnectToHost();
LRESULT CALLBACK ConnectDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void CommandChannelClosed();
void DataChannelClosed();
void CommandChannelAccepted(SOCKET socket);
void DataChannelAccepted(SOCKET socket);
void CommandChannelConnected();
void DataChannelConnected();

// The no-reply check (first step of the supervision): true when it ended the attempt, so the
// tick returns to idle and does nothing more.
bool SuperviseNoReply();
// Ends a connection request that got no reply: both channels reset, "Error: No reply from
// remote host." logged and counted, IdleRequested set.
void EndAttemptWithoutReply();
// The lost-channel check: a channel that was established and is no longer Connected sets
// IdleRequested.
void SuperviseLostChannels();
void ShowLocalIdentity();
