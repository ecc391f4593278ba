// The sequence built-ins of the resource group.
#pragma once

// Registers the resource group's newer-format block of sequence and animation-curve names (the
// caller registers it only for games of the newer format).
void SequenceResource_Register();
