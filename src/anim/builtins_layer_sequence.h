// The sequence-element built-ins of the layer group (layer_sequence_* and
// sequence_instance_exists), in their table order.
#pragma once

void LayerSequence_RegisterBuiltins();
