// The world's calls up into the modules above it: the particle systems and layer effects (fx)
// and the input layer (devices) at room changes, and the particle systems in the pending-list
// flush and the layer build. The host installs them with the runner's other hooks; a null call
// does nothing.
#pragma once

struct ParticleElement;

struct WorldUpcalls {
    // Room start, once the room is current and before its layers are built: effect bursts are
    // cleared and the carried particle systems get ready to join the new room's layers.
    void (*roomStarting)() = nullptr;
    // A method called on the room's effect layers: "room_start" after the Room Start events,
    // "room_end" before the Room End events.
    void (*effectLayersCall)(const char* method) = nullptr;
    // Room end, after the end events: the room's particle systems leave its layers and the
    // input layer frees its virtual keys.
    void (*roomEnded)() = nullptr;
    // Every pending-list flush: systems queued for destruction and depth changes.
    void (*particleFlush)() = nullptr;
    // Makes the system of a particle element that names an asset (room layer build).
    void (*buildParticleElement)(ParticleElement* element) = nullptr;
};
extern WorldUpcalls g_WorldUpcalls;
inline WorldUpcalls& World_Upcalls() { return g_WorldUpcalls; }
