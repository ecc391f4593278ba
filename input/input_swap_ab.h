// The exchange of the first two face buttons in the default profiles, shared by the public switch
// and by the building of the default profiles while the exchange is in force.
#pragma once

#include "runtime/zsc.h"

namespace input {

// A gamepad-button binding of gp_face1 becomes gp_face2 and one of gp_face2 becomes gp_face1, with
// a trace line naming the profile, verb and alternate; any other binding is left alone.
void SwapFaceButtons(const zsc::Frame& f, const RValue& binding, const RValue& profile, const RValue& verb,
                     const RValue& alternate);

}  // namespace input
