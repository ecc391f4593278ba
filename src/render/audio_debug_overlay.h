// The audio panels of the debug overlay: a row per output source (state, buffers, queue and
// play position) while the flags word has 0x10, and the selected sync group while it has 0x20.
// They draw with the overlay's text and rectangles; the overlay draws them while their bits are set.
#pragma once

void AudioDebug_Draw();
void SyncGroupDebug_Draw();
