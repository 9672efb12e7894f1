// A small file read whole into the DataChannel's empty send buffer, for its bytes to follow
// its CREATE at once (PIPELINE), as the current file or as one sent ahead of it (OVERLAP).
#include "send/whole_small_file.h"
#include "send/sender_state.h"
#include "net/socket_endpoint.h"
#include "protocol/pipeline.h"

bool SendBufferTakesWholeFile(uint64_t size) {
  return DataChannel.state == Connected && DataChannel.sendLength == 0 && GoesWithCreate(size) &&
         EndpointReserveSend(DataChannel, static_cast<uint32_t>(size));
}

bool ReadWholeSmallFile(SenderStateRecord& file) {
  const uint32_t size = static_cast<uint32_t>(file.LocalSize);
  DWORD read = 0;
  if (!ReadFile(file.SendFile, DataChannel.sendBuffer, size, &read, nullptr) || read != size) return false;
  DataChannel.sendLength = size;
  file.BytesToRead = 0;
  return true;
}

