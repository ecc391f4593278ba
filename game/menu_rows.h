// How the rows and panels of the menus move (game/menu_rows.cpp): they slide in from above and
// stop where they arrive, slide away upwards, and go once outside the view after the menus have
// closed. The cutscene viewer's panel and list item move as the menus' do.
#pragma once

#include "runtime/zsc.h"

namespace game {

// Down at 5 pixels a step; Alarm 0 stops it 40 steps later.
void SlideIn(zsc::Frame& f);
// The Alarm 0 of a row that slid: it stands.
void Arrive(zsc::Frame& f);
// Up at 5 pixels a step, stopped by Alarm 0 after 60 steps should it still be there.
void SlideAway(zsc::Frame& f);
// Outside the view: gone, unless the first run or the in-game menu keeps the menus' rows.
void RowOutside(zsc::Frame& f);

}  // namespace game
