// The global variables' section of a saved game: the global count, each global's value in the
// buffer value form, then the global flag bytes.
#pragma once

class IBuffer;

void Variable_Global_Serialise(IBuffer* buffer);
// False, every global untouched, for another global count ("Save game format has changed" is
// reported as a runtime error) or a section cut short.
bool Variable_Global_Deserialise(IBuffer* buffer);
