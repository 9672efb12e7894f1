// The HostList of the connect dialog's combo box and its file "VOK$HOST.TXT".
#pragma once

// Appends the lines of the host list file that the combo box does not hold yet.
void HostListLoad();
// Appends the host entry's current text (remark kept, outer blanks removed) when it is new.
void HostListRemember();
// Rewrites the host list file with every entry of the combo box, in order.
void HostListSave();
