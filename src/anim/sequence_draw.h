// Drawing a sequence element: its instance brought up to date for a change a built-in made
// since the step, then the graphic tracks of its evaluation tree (nested sequences included)
// drawn with their nodes' world matrices and colours.
#pragma once

struct LayerElement;

void Sequence_DrawElement(LayerElement* element);
