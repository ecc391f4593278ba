// The built-in function groups, registered in their fixed order at start-up.
#pragma once

// Registers every built-in group into the function table, writing each group's label to the
// start-up console before it and "Fini" after the last.
void InitZSCFunctions();

// The "Misc.." group alone, in its fixed order (the header version and the platform-service
// switch decide which parts it has).
void MiscGroup_Register();
