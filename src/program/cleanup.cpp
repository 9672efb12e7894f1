// CleanUp: releases what start-up made; every step is guarded, so calling it twice is harmless.
#include "program/startup.h"
#include "ground/app_state.h"
#include "ground/log_file.h"
#include "net/socket_endpoint.h"
#include "receive/receive_state.h"
#include "send/send_pump.h"

void CleanUp() {
  // A table loaded from the resources is freed with the module.
  App.Accelerators = nullptr;
  if (App.BackgroundBrush != nullptr) DeleteObject(App.BackgroundBrush);
  App.BackgroundBrush = nullptr;
  App.WindowFont = nullptr;
  SocketLayerStop();
  CloseSendFile();
  ReceiveFileClose();
  LogFileStop();
}
