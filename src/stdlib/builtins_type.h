// Type tests of the "Math.." group: the is_ family, typeof, instanceof and is_instanceof.
#pragma once

void TypeBuiltins_Register();
