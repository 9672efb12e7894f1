// Starting a file: the rename suffix of its log lines, opening it, and either the CREATE
// line or, for an interrupted earlier transfer, the resume verification.
#include "send/send_pump.h"
#include "send/send_lines.h"
#include "send/transmission.h"
#include "send/sender_state.h"
#include "ground/name_forms.h"
#include "ground/app_state.h"
#include "ground/log.h"
#include "ui/counters.h"
#include <cstdio>
#include <cstring>

void StartTransmission() {
  if (std::strcmp(Sender.RemoteName, Sender.OriginalName) != 0)
    std::snprintf(Sender.RenameSuffix, sizeof Sender.RenameSuffix, " (%s)", Sender.RemoteName);
  else
    Sender.RenameSuffix[0] = '\0';
  // Also for an empty file, so that an abort after it reports offset 0 and not a value left
  // over from an earlier entry.
  Sender.BytesToRead = Sender.LocalSize;
  if (Sender.LocalSize != 0) {
    if (!OpenSendFileOf(Sender)) {
      AppendLog(FormatText(Text("Error: Unable to open. %s", "エラー： %s を開けません。"),
                           ShownName(Sender.LocalPath)));
      CountError();
      FinishEntry();
      return;
    }
  }
  Sender.CreateReply = -1;
  Sender.CloseReply = -1;
  if (Sender.DirReply != 3) {
    if (SendDataWithCreate()) return;
    QueueCreateLine();
    App.SendState = AwaitCreateReply;
  } else {
    BeginVerification();
  }
}
