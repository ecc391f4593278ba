// Who a gamepad is: its GUID's vendor and product (or description key), whether it is an XInput
// pad, its description, its SDL2 database entry, its controller type, and whether the library
// ignores it; and the public query whether a gamepad can deliver a set of inputs.
#include <cstring>

#include "input/input_class.h"
#include "input/input_gamepad.h"
#include "input/input_lib.h"

using namespace zsc;
using namespace input;
using namespace input::pad;

// Turns a gamepad's engine GUID, slot, input counts and description into an identity and decides
// from it whether the pad is ignored. The functions run on a gamepad struct and pass results
// through its fields, so order matters: the GUID step fills m_vendor, m_product and m_xinput, the
// type step reads those and fills m_raw_type and m_simple_type, and the blacklist step reads them
// all. The SDL2 lookup needs the vendor and product too, and skips a pad already marked XInput or
// blacklisted. The type table must be stored in the shared global struct before types are
// resolved, or they come out as "unknown". The capability query at the end stands apart and reads
// only a finished pad's mapping.
ZSC_DECLARE_SCRIPT(input_gamepad_constant_get_name);

namespace {

// Characters [first, first + count) of a text, 1-based, as string_copy takes them.
RValue Piece(const Frame& f, const RValue& text, int first, int count) {
    return f.call(b_string_copy, text, first, count);
}

// True as soon as one part occurs in the text. string_pos gives a 1-based position and 0 for no
// match, hence the test against 0. The comparison is case-sensitive, so callers that pass
// lower-case parts must lower the text first.
bool Contains(const Frame& f, const RValue& text, std::initializer_list<const char*> parts) {
    for (const char* part : parts)
        if (f.call(b_string_pos, str(part), text) > RValue(0)) return true;
    return false;
}

// Callers fill either the vendor and product pair or the description key, or leave all three
// blank; no result carries both forms of identity.
RValue ParseResult(const RValue& vendor, const RValue& product, const RValue& description) {
    return NewStruct({{m_vendor, vendor}, {m_product, product}, {m_description, description}});
}

}  // namespace

// function __input_gamepad_guid_parse(_guid, _legacy, _quiet)
INPUT_FUNCTION(__input_gamepad_guid_parse) {
    // The slicing below works on characters, so a GUID that is not a string is turned into its
    // text first.
    const RValue guid = arg(0).Kind() == KIND_STRING ? arg(0) : text(arg(0));
    const bool legacy = truth(arg(1));
    const bool quiet = truth(arg(2));
    const RValue empty = ZSC_STR("");
    ZSC_LINE(4);
    if (guid == ZSC_STR("00000000000000000000000000000000")) {
        if (!quiet) script(zsc_Script___input_trace, ZSC_STR("Warning! GUID was empty"));
        result = ParseResult(empty, empty, empty);
        return;
    }
    ZSC_LINE(10);
    // Must come before the pattern tests, because this layout keeps the vendor in characters 1-4
    // and the product in 5-8. For "4c05c405000000000000504944564944" it yields "4c05" and "c405";
    // without this branch characters 21-24, "5049", would fail the pattern test below and both
    // would be lost.
    if (legacy) {
        result = ParseResult(Piece(*this, guid, 1, 4), Piece(*this, guid, 5, 4), empty);
        return;
    }
    ZSC_LINE(15);
    // In the standard layout characters 13-16 are zero padding between vendor and product. Other
    // content there means the GUID holds no such pair, so its first 20 characters serve as a
    // description key instead. OS type 4, Android, is exempt and goes on to the next test.
    if (Piece(*this, guid, 13, 4) != ZSC_STR("0000") && global(v_os_type).get() != RValue(4)) {
        result = ParseResult(empty, empty, Piece(*this, guid, 1, 20));
        return;
    }
    ZSC_LINE(20);
    // Characters 21-24 are the padding after the product. When they are not zero the positions of
    // the pair cannot be relied on, so nothing is extracted.
    if (Piece(*this, guid, 21, 4) != ZSC_STR("0000")) {
        if (!quiet)
            script(zsc_Script___input_trace, ZSC_STR("Warning! GUID \""), guid,
                   ZSC_STR("\" does not fit expected pattern. VID+PID cannot be extracted"));
        result = ParseResult(empty, empty, empty);
        return;
    }
    ZSC_LINE(27);
    // An unexpected driver ID only leads to a warning; vendor and product are still extracted.
    const RValue driver = Piece(*this, guid, 1, 4);
    if (driver != ZSC_STR("0300") && driver != ZSC_STR("0500") && !quiet)
        script(zsc_Script___input_trace, ZSC_STR("Warning! GUID \""), guid,
               ZSC_STR("\" driver ID does not match expected (Found "), driver,
               ZSC_STR(", expect either 0300 or 0500)"));
    // For "030000004c050000c405000000000000" this gives vendor "4c05" and product "c405". The
    // digits stay in the GUID's byte order and are not swapped, and the literals compared in the
    // type and blacklist steps use the same order.
    result = ParseResult(Piece(*this, guid, 9, 4), Piece(*this, guid, 17, 4), empty);
}

// Vendor and product from the GUID; slots 0-3 are XInput pads.
INPUT_FUNCTION(__input_gamepad_set_vid_pid) {
    const RValue guid = self(m_guid).get();
    ZSC_LINE(40);
    // The marker text tells which of the parser's two layouts applies, so it has to be tested
    // before parsing.
    const bool legacy =
        truth(script(zsc_Script___input_string_contains, guid, ZSC_STR("000000000000504944564944")));
    // Only the vendor and product are kept from the result. The SDL2 lookup cuts the description
    // key out of the GUID again for itself.
    const RValue parsed = script(zsc_Script___input_gamepad_guid_parse, guid, RValue(legacy), RValue(false));
    self(m_vendor) = on(parsed, m_vendor).get();
    self(m_product) = on(parsed, m_product).get();
    ZSC_LINE(45);
    const RValue slot = self(m_index).get();
    // The numeric test comes first so that the comparison with 4 is made only on a number. The
    // flag depends on platform and slot alone, not on what the GUID says.
    self(m_xinput) = global(v_os_type).get() == RValue(0) && truth(call(b_is_numeric, slot)) && slot < RValue(4);
}

INPUT_FUNCTION(__input_gamepad_set_description) {
    ZSC_LINE(50);
    // Relies on m_xinput being set already. For other pads the description is left as it was.
    if (truth(self(m_xinput))) self(m_description) = ZSC_STR("XInput");
}

// The gamepad's SDL2 definition: by GUID, else by description key, else by vendor and product.
INPUT_FUNCTION(__input_gamepad_find_in_sdl2_database) {
    ZSC_STATIC(m___global, script(zsc_Script___input_global));
    const RValue database = on(statics(m___global).get(), m___sdl2_database).get();
    ZSC_LINE(56);
    // Returns without touching m_sdl2_definition, so such a pad keeps whatever that field held
    // before.
    if (truth(self(m_xinput)) || truth(self(m_blacklisted))) return;
    const RValue guid = self(m_guid).get();
    // Stores the definition and adopts its name, element 1, as the pad's description, so code that
    // reads m_description afterwards sees the database's name rather than the engine's.
    const auto take = [&](const RValue& definition) {
        self(m_sdl2_definition) = definition;
        // A definition of a GUID alone has no name: the description stays.
        if (LengthOf(*this, definition) > 1) self(m_description) = ElementOf(*this, definition, 1);
    };
    ZSC_LINE(63);
    // This table maps a GUID straight to one definition, while the two tables below map a key to a
    // list of definitions, from which the first is taken.
    const RValue byGuid = MemberOf(*this, on(database, m_by_guid).get(), guid);
    if (truth(call(b_is_array, byGuid))) {
        take(byGuid);
        return;
    }
    ZSC_LINE(68);
    RValue candidate = undefined();
    // The same 20 characters the GUID parser returns as a description key, so a GUID without a
    // vendor and product pair can still be found.
    const RValue byDescription = MemberOf(*this, on(database, m_by_description).get(), Piece(*this, guid, 1, 20));
    if (truth(call(b_is_array, byDescription))) {
        // An array found under the description key settles the search even when it is empty:
        // vendor and product are tried only when there is no array at all.
        if (LengthOf(*this, byDescription) > 0) candidate = ElementOf(*this, byDescription, 0);
    } else {
        // The key is the two texts joined, vendor first: "4c05" and "c405" look up "4c05c405".
        const RValue byVendorProduct = MemberOf(*this, on(database, m_by_vendor_product).get(),
                                                text(self(m_vendor).get()) + text(self(m_product).get()));
        if (truth(call(b_is_array, byVendorProduct)) && LengthOf(*this, byVendorProduct) > 0)
            candidate = ElementOf(*this, byVendorProduct, 0);
    }
    ZSC_LINE(79);
    if (truth(call(b_is_array, candidate))) {
        take(candidate);
        return;
    }
    script(zsc_Script___input_trace, ZSC_STR("Warning! No SDL definition found for "), guid, ZSC_STR(" (vendor="),
           self(m_vendor).get(), ZSC_STR(", product="), self(m_product).get(), ZSC_STR(")"));
    // Clears the field so that no definition from an earlier lookup stays behind.
    self(m_sdl2_definition) = undefined();
}

// The raw type to simple type table.
INPUT_FUNCTION(__input_define_gamepad_types) {
    ZSC_STATIC(m___global, script(zsc_Script___input_global));
    // Several raw types share one simple type. The rows that map to "unknown" are needed as well:
    // with them such a type resolves quietly, while a raw type missing from the table gets the
    // same result plus a warning from __input_gamepad_set_type.
    static const struct {
        const char* raw;
        const char* simple;
    } kTypes[] = {
        {"XBoxOneController", "xbox one"},
        {"CommunityXBoxOne", "xbox one"},
        {"CommunityDeck", "xbox one"},
        {"CommunityLuna", "xbox one"},
        {"CommunityStadia", "xbox one"},
        {"AppleController", "xbox one"},
        {"XBox360Controller", "xbox 360"},
        {"CommunityXBox360", "xbox 360"},
        {"CommunityDreamcast", "xbox 360"},
        {"SteamController", "xbox 360"},
        {"MobileTouch", "xbox 360"},
        {"CommunityLikeXBox", "xbox one"},
        {"PS5Controller", "ps5"},
        {"PS4Controller", "ps4"},
        {"XInputPS4Controller", "ps4"},
        {"CommunityPS4", "ps4"},
        {"PS3Controller", "psx"},
        {"CommunityPSX", "psx"},
        {"SwitchHandheld", "switch"},
        {"SwitchJoyConPair", "switch"},
        {"SwitchProController", "switch"},
        {"XInputSwitchController", "switch"},
        {"SwitchInputOnlyController", "switch"},
        {"CommunityLikeSwitch", "switch"},
        {"Community8BitDo", "switch"},
        {"HIDWiiClassic", "switch"},
        {"CommunitySNES", "switch"},
        {"CommunitySuperFamicom", "switch"},
        {"SwitchJoyConLeft", "switch joycon left"},
        {"SwitchJoyConSingle", "switch joycon left"},
        {"HIDJoyConLeft", "switch joycon left"},
        {"SwitchJoyConRight", "switch joycon right"},
        {"HIDJoyConRight", "switch joycon right"},
        {"CommunityGameCube", "gamecube"},
        {"Unknown", "unknown"},
        {"unknown", "unknown"},
        {"SteamControllerV2", "unknown"},
        {"UnknownNonSteamController", "unknown"},
        {"CommunityUnknown", "unknown"},
        {"CommunitySteam", "unknown"},
    };
    ZSC_LINE(100);
    const RValue table = NewStruct();
    for (const auto& t : kTypes) call(b_variable_struct_set, table, str(t.raw), str(t.simple));
    // Stored only once it is filled, so a reader of the global finds either the former value or
    // the complete table.
    on(statics(m___global).get(), m___simple_type_lookup) = table;
}

namespace {

// The description guesses, first match.
struct Guess {
    // Alternatives, of which one match is enough. They must be lower case, since they are searched
    // for in a lowered description.
    std::initializer_list<const char*> parts;
    const char* raw;
};
// Order decides, so narrow texts stand before broad ones. "dualshock 4 controller" has to meet the
// "dualshock 4" row before the "dualshock" row, or it would become CommunityPSX; likewise the bare
// "xbox" row comes after the rows for particular models.
const Guess kGuesses[] = {
    {{"8bitdo"}, "Community8BitDo"},
    {{"snes"}, "CommunitySNES"},
    {{"retroid", "sfc"}, "CommunitySuperFamicom"},
    {{"saturn"}, "CommunitySaturn"},
    {{"stadia"}, "CommunityStadia"},
    {{"luna", "amazon game"}, "CommunityLuna"},
    {{"ouya"}, "CommunityOuya"},
    {{"steam"}, "SteamController"},
    {{"ps5", "dualsense"}, "PS5Controller"},
    {{"ps4", "dualshock 4", "sony interactive entertainment wireless controller"}, "CommunityPS4"},
    {{"playstation", "ps1", "ps2", "ps3", "dualshock"}, "CommunityPSX"},
    {{"for switch", "for nintendo switch", "switch controller", "switch pro controller", "lic pro controller", "wii"},
     "CommunityLikeSwitch"},
    {{"joy-con (l/r)"}, "SwitchJoyConPair"},
    {{"joy-con (l)", "left joy-con"}, "SwitchJoyConLeft"},
    {{"joy-con (r)", "right joy-con"}, "SwitchJoyConRight"},
    {{"gamecube"}, "CommunityGameCube"},
    {{"xbox elite", "xbox wireless", "xbox one", "xbox bluetooth"}, "CommunityXBoxOne"},
    {{"xbox 360", "xbox360", "logitech gamepad f"}, "CommunityXBox360"},
    {{"xbox"}, "CommunityLikeXBox"},
    {{"nimbus", "horipad ultimate", "mfi"}, "AppleController"},
};

}  // namespace

// Raw type, guessed flag and simple type of the gamepad.
INPUT_FUNCTION(__input_gamepad_set_type) {
    ZSC_STATIC(m___global, script(zsc_Script___input_global));
    const RValue _global = statics(m___global).get();
    const RValue slot = self(m_index).get();
    const RValue vendor = self(m_vendor).get();
    const RValue product = self(m_product).get();
    const RValue key = text(vendor) + text(product);
    // Step 1: identity.
    ZSC_LINE(120);
    // Chooses only the wording of the warning below; the guess itself is made the same way in both
    // cases.
    const bool blank = key == ZSC_STR("");
    const RValue dictionary = on(_global, m___raw_type_dictionary).get();
    // Tested before the dictionary, so an XInput pad gets the generic type even if its vendor and
    // product are listed. The type rests on the interface alone, which is why it counts as
    // guessed.
    if (truth(self(m_xinput))) {
        self(m_raw_type) = ZSC_STR("CommunityLikeXBox");
        self(m_guessed_type) = true;
    } else if (truth(call(b_variable_struct_exists, dictionary, key))) {
        self(m_raw_type) = MemberOf(*this, dictionary, key);
        self(m_guessed_type) = false;
    } else {
        ZSC_LINE(130);
        self(m_guessed_type) = true;
        const RValue description = self(m_description).get();
        if (blank) {
            script(zsc_Script___input_trace,
                   ZSC_STR("Warning! VID+PID not found. Guessing controller type based on description = \""),
                   description, ZSC_STR("\""));
        } else {
            script(zsc_Script___input_trace, ZSC_STR("Warning! VID+PID \""), key,
                   ZSC_STR("\" not found in raw type database. Guessing controller type based on description = \""),
                   description, ZSC_STR("\""));
        }
        ZSC_LINE(142);
        const RValue lowered = call(b_string_lower, text(description));
        // Stays when no row matches. "Unknown" has a row in the simple type table, so this case
        // does not cause a second warning in step 3.
        const char* raw = "Unknown";
        for (const Guess& g : kGuesses) {
            if (Contains(*this, lowered, g.parts)) {
                raw = g.raw;
                break;
            }
        }
        // Compares contents, as raw is a plain C string pointer. The broad first match is then
        // refined by model: "8bitdo ultimate" becomes CommunityLikeXBox and "8bitdo m30"
        // CommunitySaturn, while "8bitdo zero 2" is held back from the first branch by its
        // exclusion and keeps Community8BitDo. The leading space in " s30" and the like demands
        // the start of a word.
        if (std::strcmp(raw, "Community8BitDo") == 0) {
            if (Contains(*this, lowered, {"ultimate", "zero"}) && !Contains(*this, lowered, {"zero 2"}))
                raw = "CommunityLikeXBox";
            else if (Contains(*this, lowered, {" s30", " m30"}))
                raw = "CommunitySaturn";
            else if (Contains(*this, lowered, {" p30"}))
                raw = "CommunityPSX";
        }
        self(m_raw_type) = str(raw);
    }

    // Step 2: devices whose identity the first step gets wrong.
    ZSC_LINE(160);
    const RValue buttons = self(m_button_count).get();
    const RValue axes = self(m_axis_count).get();
    const RValue hats = self(m_hat_count).get();
    // Replaces the outcome of step 1, a dictionary match included, and marks the type as certain.
    // The misspelt flag affects only the first word of the trace line.
    const auto override = [&](const char* message, const char* description, const char* raw, bool misspelt) {
        script(zsc_Script___input_trace, misspelt ? ZSC_STR("Overridding controller ") : ZSC_STR("Overriding controller "),
               slot, str(message));
        self(m_description) = str(description);
        self(m_raw_type) = str(raw);
        self(m_guessed_type) = false;
    };
    // A neighbouring slot of the same adapter: its GUID holds both texts.
    const auto neighbour = [&](const char* a, const char* b) {
        // Looks one slot up and one slot down. Both texts must occur in the same GUID; one in each
        // neighbour does not count.
        for (const RValue& s : {slot + RValue(1), slot - RValue(1)}) {
            const RValue guid = call(b_gamepad_get_guid, s);
            if (Contains(*this, guid, {a}) && Contains(*this, guid, {b})) return true;
        }
        return false;
    };
    if (vendor == ZSC_STR("3412") && product == ZSC_STR("adbe") && buttons == RValue(12) && axes == RValue(6) &&
        hats == RValue(0)) {
        // The vendor and product are not enough for this override: the button, axis and hat counts
        // must agree too, otherwise the type from step 1 stands.
        override(" type to GameCube", "GameCube", "CommunityGameCube", true);
    } else if (vendor == ZSC_STR("0d00") && product == ZSC_STR("0000") && buttons == RValue(15) &&
               axes == RValue(4) && hats == RValue(0)) {
        override(" type to MFi", "MFi Extended", "AppleController", false);
    } else if (vendor == ZSC_STR("6325") && product == ZSC_STR("7505")) {
        // One vendor and product pair covers two devices, told apart by their counts: 17 buttons
        // without a hat, or 13 buttons with one hat. Other counts keep the type from step 1, and
        // the adapter tests below are not reached.
        if (buttons == RValue(17) && hats == RValue(0)) {
            override(" type to NeoGeo Mini", "NeoGeo Mini", "CommunityNeoGeoMini", false);
        } else if (buttons == RValue(13) && hats == RValue(1)) {
            override(" type to N64", "N64", "CommunityN64", false);
        }
    } else if (buttons == RValue(25) && axes == RValue(6) && hats == RValue(0) && neighbour("8f0e", "1330")) {
        override(" type to N64", "N64 Adapter", "CommunityN64", false);
    } else if ((vendor == ZSC_STR("d620") || product == ZSC_STR("10a7")) && hats == RValue(0) &&
               neighbour("d620", "10a7")) {
        override(" type to N64", "N64 Adapter", "CommunityN64", false);
    }

    // Step 3: the simple type.
    ZSC_LINE(196);
    const RValue lookup = on(_global, m___simple_type_lookup).get();
    // Read again here, since step 1 or an override has changed the field since the function began.
    const RValue raw = self(m_raw_type).get();
    if (truth(call(b_is_struct, lookup)) && truth(call(b_variable_struct_exists, lookup, raw))) {
        self(m_simple_type) = MemberOf(*this, lookup, raw);
    } else {
        // Assigned before the trace, which reads the field back for its text.
        self(m_simple_type) = ZSC_STR("unknown");
        script(zsc_Script___input_trace, ZSC_STR("Warning! Raw type \""), raw,
               ZSC_STR("\" not found in lookup table, setting simple type to \""), self(m_simple_type).get(),
               ZSC_STR("\""));
    }
}

// Whether the library ignores the gamepad; says why in a trace line.
INPUT_FUNCTION(__input_gamepad_set_blacklist) {
    ZSC_STATIC(m___global, script(zsc_Script___input_global));
    const RValue _global = statics(m___global).get();
    const RValue os = global(v_os_type).get();
    const RValue slot = self(m_index).get();
    const RValue vendor = self(m_vendor).get();
    const RValue product = self(m_product).get();
    const RValue raw = self(m_raw_type).get();
    const RValue buttons = self(m_button_count).get();
    const RValue axes = self(m_axis_count).get();
    const RValue hats = self(m_hat_count).get();
    // Only ever sets the flag to true. A pad that passes every check keeps the value it came with,
    // so the field needs its starting value from elsewhere. Each use is followed by a return, so
    // the first matching rule is the one that gets traced.
    const auto blacklist = [&](auto... pieces) {
        self(m_blacklisted) = true;
        script(zsc_Script___input_trace, pieces...);
    };
    // 1. Platform gate.
    ZSC_LINE(220);
    // The accepted values are Windows, macOS, Android and Linux, as the platform names further
    // down show. On other systems no pad is blacklisted here.
    if (!IsOs(os, {0, 1, 4, 6})) return;
    // 2. No inputs.
    if (axes == RValue(0) && buttons == RValue(0) && hats == RValue(0)) {
        blacklist(ZSC_STR("Warning! Controller "), slot, ZSC_STR(" (VID+PID \""), text(vendor) + text(product),
                  ZSC_STR("\") blacklisted: no button or axis"));
        return;
    }
    // 3. Windows.
    ZSC_LINE(229);
    if (os == RValue(0)) {
        // The identity is not enough; the pad must also report 22 or more buttons, so the same
        // controller with a lower count is still accepted.
        if (vendor == ZSC_STR("7e05") && product == ZSC_STR("0920") && buttons > RValue(21)) {
            blacklist(ZSC_STR("Warning! Controller is blacklisted (Switch Pro Controller over USB)"));
            return;
        }
        // Either of two input layouts marks the wrong configuration: 4 axes with 19 buttons, or 8
        // axes with no buttons. The same device with other counts passes.
        if (vendor == ZSC_STR("4c05") && product == ZSC_STR("6802") &&
            ((axes == RValue(4) && buttons == RValue(19)) || (axes == RValue(8) && buttons == RValue(0)))) {
            blacklist(ZSC_STR("Warning! Controller is blacklisted (Incorrectly configured PS3 controller)"));
            return;
        }
    }
    // 4. Linux.
    ZSC_LINE(241);
    if (os == RValue(6)) {
        if (truth(on(_global, m___on_steam_deck))) {
            if (buttons == RValue(144) && axes == RValue(0)) {
                blacklist(ZSC_STR("Warning! Controller "), slot, ZSC_STR(" is blacklisted (Steam Deck virtual keyboard)"));
                return;
            }
            // Leaves before all the remaining checks, so neither the Steam Input types nor the
            // blacklist file can exclude the built-in controls.
            if (raw == ZSC_STR("CommunitySteamDeck")) return;
        }
        if (buttons == RValue(0) && axes == RValue(6) && hats == RValue(0)) {
            // The counts alone could fit another device, so the live axis values decide as well:
            // all six must be above 0 at this moment. The loop stops at the first axis that is 0
            // or negative, and the pad is then not taken for a motion unit.
            bool allAbove = true;
            for (int a = 0; a < 6 && allAbove; ++a)
                allAbove = call(b_gamepad_axis_value, slot, a) > RValue(0);
            if (allAbove) {
                blacklist(ZSC_STR("Warning! Controller "), slot, ZSC_STR(" blacklisted (matches Joy-Con motion unit)"));
                return;
            }
        }
        if (raw == ZSC_STR("HIDWiiMotionPlus") || raw == ZSC_STR("HIDWiiRemoteNunchuk") ||
            raw == ZSC_STR("HIDWiiRemoteIMU") || raw == ZSC_STR("HIDWiiRemoteIRSensor")) {
            blacklist(ZSC_STR("Warning! Controller "), slot, ZSC_STR(" is blacklisted, type (\""), raw, ZSC_STR("\")"));
            return;
        }
    }
    // 5. Types Steam Input takes over.
    ZSC_LINE(264);
    const RValue simple = self(m_simple_type).get();
    // Looked up by simple type, so one entry covers all raw types that share it. Pads with vendor
    // "de28" are exempt, whatever their type.
    if (vendor != ZSC_STR("de28") &&
        truth(call(b_variable_struct_exists, on(_global, m___ignore_gamepad_types).get(), text(simple)))) {
        blacklist(ZSC_STR("Warning! Controller type is blacklisted by Steam Input (\""), simple, ZSC_STR("\")"));
        return;
    }
    // 6. The blacklist file's entries for this platform.
    ZSC_LINE(271);
    // The last case can name Linux without a test, because the platform gate above has let through
    // only these four systems.
    const char* platformName = os == RValue(0) ? "windows" : os == RValue(1) ? "macos" : os == RValue(4) ? "android" : "linux";
    const RValue platform = MemberOf(*this, on(_global, m___blacklist_dictionary).get(), str(platformName));
    // No entries for this platform means nothing more to check, and the pad stays as it is.
    if (!truth(call(b_is_struct, platform))) return;
    // The first two filters are structs in which only the presence of a key counts, its value
    // being ignored; the third is an array of substrings. Each is type-checked before use, so a
    // filter that is absent is skipped.
    const RValue byGuid = MemberOf(*this, platform, ZSC_STR("guid"));
    const RValue byVendorProduct = MemberOf(*this, platform, ZSC_STR("vid+pid"));
    const RValue byDescription = MemberOf(*this, platform, ZSC_STR("description contains"));
    const RValue guid = self(m_guid).get();
    if (truth(call(b_is_struct, byGuid)) && truth(call(b_variable_struct_exists, byGuid, text(guid)))) {
        blacklist(ZSC_STR("Warning! Controller is blacklisted (found by GUID \""), guid, ZSC_STR("\")"));
        return;
    }
    ZSC_LINE(282);
    const RValue key = text(vendor) + text(product);
    if (truth(call(b_is_struct, byVendorProduct)) && truth(call(b_variable_struct_exists, byVendorProduct, key))) {
        blacklist(ZSC_STR("Warning! Controller is blacklisted (found by VID+PID \""), key, ZSC_STR("\")"));
        return;
    }
    if (truth(call(b_is_array, byDescription))) {
        ZSC_LINE(289);
        // Asks the engine for the description instead of reading m_description, which may by now
        // hold "XInput", an override's name or the SDL2 name. Lowering and removing spaces turns
        // "Wireless Gamepad" into "wirelessgamepad", so an entry matches only if it is written in
        // lower case and without spaces.
        const RValue description = call(b_string_replace_all, call(b_string_lower, call(b_gamepad_get_description, slot)),
                                         ZSC_STR(" "), ZSC_STR(""));
        const int count = LengthOf(*this, byDescription);
        for (int i = 0; i < count; ++i) {
            const RValue entry = ElementOf(*this, byDescription, i);
            if (call(b_string_pos, entry, description) > RValue(0)) {
                blacklist(ZSC_STR("Warning! Controller is blacklisted (banned substring \""), entry,
                          ZSC_STR("\" found in description)"));
                return;
            }
        }
    }
}

// function input_gamepad_map_contains(_index, _array): whether the gamepad delivers every input.
INPUT_FUNCTION(input_gamepad_map_contains) {
    ZSC_STATIC(m___global, script(zsc_Script___input_global));
    ZSC_LINE(305);
    // A slot that is invalid or empty gives a missing value here, and the answer is then false
    // rather than an error.
    const RValue gamepad = GamepadInSlot(*this, statics(m___global).get(), arg(0));
    if (IsMissing(gamepad)) {
        result = false;
        return;
    }
    // A single constant is wrapped in an array so that one loop serves both forms. An empty array
    // asks for nothing and so yields true.
    const RValue constants = truth(call(b_is_array, arg(1))) ? arg(1) : NewArray({arg(1)});
    // Only a custom mapping is searched entry by entry. On the engine's own mapping each constant
    // with a known name is taken as delivered.
    const bool custom = truth(on(gamepad, m_custom_mapping));
    const RValue mapping = on(gamepad, m_mapping_zn_to_raw).get();
    const int count = LengthOf(*this, constants);
    ZSC_LINE(314);
    for (int i = 0; i < count; ++i) {
        // The first constant that fails ends the search. One without a known name fails under
        // either kind of mapping; the mapping itself is keyed by the constant's text, so gp_face1
        // is looked up as "32769".
        const RValue constant = ElementOf(*this, constants, i);
        if (script(zsc_Script_input_gamepad_constant_get_name, constant) == ZSC_STR("unknown") ||
            (custom && IsMissing(MemberOf(*this, mapping, text(constant))))) {
            result = false;
            return;
        }
    }
    result = true;
}

INPUT_SCRIPT_FILE(__input_gamepad_identity)
