// Fuzz harness of the gamepad mapping text: the database file's reader (every line through
// Mapping_Parse onto the hardware list) over the whole input, then each mapping written back
// with Mapping_ToString must parse again to the same text, and its entries must be usable with
// pads of any size.
#include <string>

#include "devices/controller_db.h"
#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"

int fuzz::GamepadMapping(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        fuzz::QuietConsoles();
        return true;
    }();
    (void)quiet;
    if (size > (1u << 20)) return 0;
    Mapping_ClearList();
    Mapping_ParseText(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    const float axes[4] = {0.5f, -1.0f, 0.0f, 1.0f};
    const float buttons[3] = {1.0f, 0.0f, 0.25f};
    const int32_t hats[1] = {5};
    bool marks[8];
    for (::GamepadMapping* m = Mapping_ListHead(); m; m = m->next) {
        const std::string text = Mapping_ToString(m);
        ::GamepadMapping* again = Mapping_Parse(text.c_str());
        if (!again || Mapping_ToString(again) != text) __builtin_trap();
        Mapping_FreeOwned(again);
        Mapping_MarkUsedAxes(m, marks, 8);
        Mapping_MarkUsedButtons(m, marks, 8);
        for (int32_t output = 0; output < MAP_OUTPUT_COUNT; ++output) {
            getMappedPadValueForMappingInput(m, output, axes, 4, buttons, 3, hats, 1);
            getMappedPadValueForMappingInput(m, output, nullptr, 0, nullptr, 0, nullptr, 0);
        }
    }
    Mapping_ClearList();
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::GamepadMapping)
