// Lending one direction of a connected socket to a worker thread and taking it back, holding
// back the reading, and a worker's wait for its socket.
#include <cstdlib>
#include <cstring>
#include "net/endpoint_records.h"
#include "net/socket_endpoint.h"
#include "net/socket_selection.h"

void EndpointLend(SocketEndpoint& endpoint, EndpointDirection direction, void (*reclaim)()) {
  endpoint.lent |= direction;
  if (direction == LentReading) endpoint.reclaimReading = reclaim;
  else endpoint.reclaimWriting = reclaim;
  EndpointClosingSelection(endpoint);
}

// Text a worker opened beyond what it wanted goes to the window thread's receiveBuffer.
static void TakeSpill(SocketEndpoint& endpoint) {
  EndpointRecords* records = endpoint.records;
  if (!records || records->spillLength == 0) return;
  char* grown = static_cast<char*>(realloc(endpoint.receiveBuffer, endpoint.receiveLength + records->spillLength));
  if (!grown) {
    EndpointFail(endpoint, ErrorOutOfMemory);
    return;
  }
  // No read notification comes for text already taken from the socket.
  endpoint.receiveBuffer = grown;
  memcpy(endpoint.receiveBuffer + endpoint.receiveLength, records->spill, records->spillLength);
  endpoint.receiveLength += records->spillLength;
  records->spillLength = 0;
  EndpointNotifyReadable(endpoint);
}

void EndpointTakeBack(SocketEndpoint& endpoint, EndpointDirection direction) {
  if (!(endpoint.lent & direction)) return;
  endpoint.lent &= ~direction;
  if (direction == LentReading) endpoint.reclaimReading = nullptr;
  else endpoint.reclaimWriting = nullptr;
  EndpointRenewSelection(endpoint);
  if (direction == LentReading) TakeSpill(endpoint);
}

void EndpointOnReset(SocketEndpoint& endpoint, void (*end)()) {
  for (auto& slot : endpoint.onReset) {
    if (slot == end) return;
    if (!slot) {
      slot = end;
      return;
    }
  }
}

// No selection is made here: the read notifications that still come are left unread (a recv
// is what re-enables them), and the selection after the read that held back leaves them out.
void EndpointHoldReading(SocketEndpoint& endpoint) { endpoint.lent |= HeldReading; }

void EndpointResumeReading(SocketEndpoint& endpoint) {
  if (!(endpoint.lent & HeldReading)) return;
  endpoint.lent &= ~HeldReading;
  EndpointRenewSelection(endpoint);
}

void WaitForSocket(SOCKET socket, bool forWriting, unsigned milliseconds) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(socket, &set);
  timeval wait = {0, long(milliseconds) * 1000};
  select(0, forWriting ? nullptr : &set, forWriting ? &set : nullptr, nullptr, &wait);
}
