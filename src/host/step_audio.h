// Test seam: ZANTHER_STEP_AUDIO=<file> gives the runner a sound device that the frame loop drives
// instead of the system's clock. After each frame the mixer writes that frame's share of a second
// (the device rate divided by the frame rate, in whole periods) and the samples are appended to
// the file as interleaved 32-bit floats, 48000 frames a second, stereo. The binary's mix then
// follows its steps, however far a busy machine lets the steps fall behind the clock.
#pragma once

#include "audio/al_device.h"

// At the process's start: opens the file when the variable names one.
void StepAudio_Open();
// The opener of the seam's device while the file is open (installed with the runner's hooks),
// else null.
AudioOutputOpener StepAudio_Opener();
// After a frame run at `framesPerSecond`: mixes the frame's share into the file.
void StepAudio_AfterFrame(double framesPerSecond);
