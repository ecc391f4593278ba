// The instance built-in variables: position, motion and state (ids 0-25), sprite, image, path
// and timeline (26-52), and layer and sequence (86-89). Reads and writes go through the
// CInstance operations so that derived state (bounding box, simple-draw flag, collision tree,
// depth sort) follows. A self that is not an instance reads and writes nothing.
#pragma once

// The three groups, each added to the built-in variable table at its place in id order (see
// Variable_BuiltIn_Begin).
void InstanceVars_RegisterPosition();
void InstanceVars_RegisterSprite();
void InstanceVars_RegisterLayer();
