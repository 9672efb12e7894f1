// The sender's steps of the states SendIdle to AwaitNewName, called by SendPump.
#pragma once

void TakeNextEntryStep();
void DirReplyStep();
// The current entry's DIR once more: an answer given ahead could not decide (DIR2 1, or its
// CREATENEW refused because the file exists now).
void DirAskAgain();
void ChoiceStep();
void NewNameStep();
// The folder being taken is sent: its folders announced, its children listed, the entry done.
void AcceptFolderEntry();
