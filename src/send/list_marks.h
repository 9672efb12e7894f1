// The SendList entries the sender has taken, as FinishEntry counts them and as the list box
// marks them (send_list.cpp).
#pragma once
#include <cstdint>

// How many entries FinishEntry has finished so far (it wraps around).
uint32_t FinishedEntryCount();
// OVERLAP: entry 1 is sent ahead of the current file; its landing code is returned. Once the
// current entry is finished, the entry sent ahead is the one taken (gone, if the list was
// cleared meanwhile).
uint32_t MarkEntryAhead();
void TakeEntryAhead();
