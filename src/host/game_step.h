// One game step over the current room: the phases of the world, the input devices, the layer
// effects, the sequences, the physics world and the particles, in the one fixed order games rely
// on (previous positions and animation, Begin Step, network, timelines, time sources, alarms,
// input, Step, motion, boundary events, asynchronous events, collisions, End Step, particles).
// After every phase from the Begin Step on, the changes scripts requested are flushed, dead
// instances are swept, and the step stops when a room change became pending.
#pragma once

// One game step over the current room (nothing without one).
void DoAStep();
