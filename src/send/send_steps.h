// The sender's steps of the states SendIdle to AwaitNewName, called by SendPump.
#pragma once

void TakeNextEntryStep();
void DirReplyStep();
void ChoiceStep();
void NewNameStep();
// The folder being taken is sent: its folders announced, its children listed, the entry done.
void AcceptFolderEntry();
