// The endpoint's event handler, which moves bytes between the socket and the endpoint's two
// buffers, and the buffers' own steps: reserving, sending soon, consuming.
#include <cstdlib>
#include <cstring>
#include "net/endpoint_records.h"
#include "net/pending_accept.h"
#include "net/socket_endpoint.h"
#include "net/socket_selection.h"

// A size that overflows 32 bits asks for the largest block, which fails.
static uint32_t GrownSize(uint32_t held, uint32_t extra) {
  return held > UINT32_MAX - extra ? UINT32_MAX : held + extra;
}

// Takes at most the endpoint's budget per notification, asking recv for the whole remaining
// budget at once: each call is costly, and a second one would nearly always find nothing.
// FD_READ stays selected while reading: the one recv of a notification re-enables it, so
// bytes left in the socket bring exactly one further notification, as a re-selection would,
// without the two selections per notification. false when the endpoint failed.
static bool ReadSteps(SocketEndpoint& endpoint) {
  uint32_t budget = endpoint.receiveBudget;
  // Opened records may give the text of one more record than the bytes read.
  uint32_t size = GrownSize(endpoint.receiveLength, budget + (EndpointOpens(endpoint) ? RecordMostBytes : 0));
  char* grown = size == UINT32_MAX ? nullptr : static_cast<char*>(realloc(endpoint.receiveBuffer, size));
  if (!grown) {
    free(endpoint.receiveBuffer);
    endpoint.receiveBuffer = nullptr;
    endpoint.receiveLength = 0;
    EndpointFail(endpoint, ErrorOutOfMemory);
    return false;
  }
  endpoint.receiveBuffer = grown;
  // Records are opened into receiveBuffer from the scratch they came into.
  const bool opening = EndpointOpens(endpoint);
  while (budget > 0) {
    char* into = opening ? reinterpret_cast<char*>(endpoint.records->scratch)
                         : endpoint.receiveBuffer + endpoint.receiveLength;
    int received = recv(endpoint.socket, into, static_cast<int>(budget), 0);
    if (received == SOCKET_ERROR) {
      int error = WSAGetLastError();
      if (error == WSAEWOULDBLOCK) {
        endpoint.lastError = 0;
        break;
      }
      EndpointFail(endpoint, error);
      return false;
    }
    if (received == 0) break;
    endpoint.speedHistory.bytesReceivedThisSecond += received;
    if (!opening) endpoint.receiveLength += received;
    else if (uint32_t failed = EndpointOpenReceived(endpoint, reinterpret_cast<uint8_t*>(into), uint32_t(received))) {
      EndpointFail(endpoint, failed);
      return false;
    }
    bool filled = static_cast<uint32_t>(received) == budget;
    budget -= received;
    if (!filled) break;
  }
  if (endpoint.receiveLength != 0 && endpoint.onReceive) endpoint.onReceive(endpoint.receiveLength);
  return true;
}

// Takes what the socket accepted off the front of the send buffer.
static void SentFromFront(SocketEndpoint& endpoint, int sent) {
  endpoint.speedHistory.bytesSentThisSecond += sent;
  endpoint.sendLength -= sent;
  if (endpoint.sendLength) memmove(endpoint.sendBuffer, endpoint.sendBuffer + sent, endpoint.sendLength);
}

// One send of what waits, in clear or sealed; as send().
static int SendWaiting(SocketEndpoint& endpoint) {
  if (EndpointSeals(endpoint)) return EndpointSendSealed(endpoint);
  int sent = send(endpoint.socket, endpoint.sendBuffer, static_cast<int>(endpoint.sendLength), 0);
  if (sent > 0) SentFromFront(endpoint, sent);
  return sent;
}

static bool WriteSteps(SocketEndpoint& endpoint) {
  Selection& selection = SelectionOf(endpoint);
  selection.writeComing = false;
  if (!EndpointHasBytesToSend(endpoint)) return true;
  int sent = SendWaiting(endpoint);
  if (sent == SOCKET_ERROR) {
    int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) {
      endpoint.lastError = 0;
      selection.writeComing = true;
      return true;
    }
    EndpointFail(endpoint, error);
    return false;
  }
  return true;
}

// What the peer's close left on the socket, when its notification carries no error: a reset
// shows as the error a peek meets, an orderly close as 0 (or data still unread).
static uint32_t CloseErrorOf(SOCKET socket) {
  char byte;
  if (recv(socket, &byte, 1, MSG_PEEK) != SOCKET_ERROR) return 0;
  int error = WSAGetLastError();
  return error == WSAEWOULDBLOCK ? 0 : uint32_t(error);
}

void EndpointHandleEvent(SocketEndpoint& endpoint, LPARAM notification) {
  uint32_t event = WSAGETSELECTEVENT(notification);
  uint32_t error = WSAGETSELECTERROR(notification);
  // Notifications queued before a direction was lent belong to its worker now.
  if (endpoint.lent & NotReadHere) event &= ~uint32_t(FD_READ | FD_CLOSE);
  if (endpoint.lent & LentWriting) event &= ~uint32_t(FD_WRITE);
  if (endpoint.lent && event == 0) return;
  if (event & FD_CLOSE) {
    // A stream cut inside a record is a record that failed, not an orderly end.
    if (uint32_t cut = EndpointOpens(endpoint) ? EndpointOpenerAtEnd(endpoint) : 0) {
      EndpointFail(endpoint, cut);
      return;
    }
    endpoint.state = ClosedByPeer;
    endpoint.closeError = error != 0 ? error : CloseErrorOf(endpoint.socket);
    if (endpoint.onClose) endpoint.onClose();
    return;
  }
  if (error != 0) EndpointFail(endpoint, error);
  if (endpoint.state == Failed) return;
  if (event & FD_ACCEPT) {
    EndpointAcceptSteps(endpoint);
    return;
  }
  if (event & FD_CONNECT) {
    EndpointSelect(endpoint, FD_READ | FD_CLOSE);
    EndpointStreamOpened(endpoint.socket);
    if (endpoint.state == Connecting) {
      endpoint.state = Connected;
      if (endpoint.onConnect) endpoint.onConnect();
    }
    return;
  }
  if (event & FD_READ) {
    if (!ReadSteps(endpoint)) return;
    // onReceive may have reset the endpoint (a protocol error does not, but be safe).
    if (endpoint.socket != INVALID_SOCKET) EndpointClosingSelection(endpoint);
    return;
  }
  if (event & FD_WRITE) {
    if (!WriteSteps(endpoint)) return;
    EndpointClosingSelection(endpoint);
  }
}

int EndpointReserveSend(SocketEndpoint& endpoint, uint32_t extra) {
  uint32_t size = GrownSize(endpoint.sendLength, extra);
  char* grown = size == UINT32_MAX ? nullptr : static_cast<char*>(realloc(endpoint.sendBuffer, size ? size : 1));
  if (!grown) {
    endpoint.lastError = ErrorOutOfMemory;
    return 0;
  }
  endpoint.sendBuffer = grown;
  return 1;
}

// Under Wine a write notification costs two selections and a trip through the message queue
// (about 0.2 ms), three times per small file on each side. The socket is asked first; a
// refused or failed send leaves the bytes to the write notification, whose handler reports
// a failure as it always has.
void EndpointSendSoon(SocketEndpoint& endpoint) {
  const Selection& selection = SelectionOf(endpoint);
  bool mayAsk = endpoint.state == Connected && endpoint.socket != INVALID_SOCKET &&
                selection.socket == endpoint.socket && !selection.writeComing &&
                !(endpoint.lent & LentWriting) && EndpointHasBytesToSend(endpoint);
  if (mayAsk) {
    SendWaiting(endpoint);
    if (!EndpointHasBytesToSend(endpoint)) return;
  }
  EndpointSelectAll(endpoint);
}

void EndpointConsume(SocketEndpoint& endpoint, uint32_t count) {
  if (count > endpoint.receiveLength) count = endpoint.receiveLength;
  endpoint.receiveLength -= count;
  if (endpoint.receiveLength) memmove(endpoint.receiveBuffer, endpoint.receiveBuffer + count, endpoint.receiveLength);
}
