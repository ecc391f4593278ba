// The data-structure built-ins: ds_set_precision, ds_exists and the stack, queue, list, map,
// priority and grid families, registered by one registrar in the "DS.." start-up group.
#pragma once

// Registers every data-structure built-in, in the runner's order.
void DsBuiltins_Register();

// Swaps the implementations of ds_grid_get and ds_grid_set: the safe forms (bad index and
// out-of-bounds reports) or the fast forms (one bounds test, silent).
void DsGrid_SelectAccessors(bool safe);

// What the release-mode switch does to data structures: release mode on clears the checks
// flag (no mixed-kind warnings) and selects the fast grid accessors; off restores both.
void Ds_SetReleaseMode(bool on);
