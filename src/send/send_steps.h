// The sender's steps of the states SendIdle to AwaitNewName, called by SendPump.
#pragma once

void TakeNextEntryStep();
void DirReplyStep();
void ChoiceStep();
void NewNameStep();
