// Asynchronous buffer saves and loads: transfers queued alone or in a named group, done in the
// next asynchronous phase and reported as one Other event 72 per request.
#pragma once

void BufferAsync_RegisterBuiltins();
// Drops pending transfers (their buffers lose the uses the loads took) and the open group.
void BufferAsync_Reset();
