// input_controller_object: runs the library's tick once per frame, before any Step reads a verb.
// The library creates it and keeps it alive; a second instance is an error. Its Create and Step
// also keep the game's controls object active while the game deactivates everything else.
#include "input/input_lib.h"

using namespace zsc;
using namespace input;

ZSC_EVENT(input_controller_object, Create, 0) {
    ZSC_LINE(1);
    call(f_instance_activate_object, asset::obj_controls);
    ZSC_LINE(3);
    const RValue object = self(v_object_index).get();
    if (call(f_instance_number, object) > RValue(1)) {
        ZSC_LINE(5);
        script(zsc_Script___input_error, ZSC_STR("More than one instance of "), call(f_object_get_name, object),
               ZSC_STR(" has been created\nPlease ensure that "), call(f_object_get_name, object),
               ZSC_STR(" is never manually created"));
        ZSC_LINE(6);
        call(f_instance_destroy);
        return;
    }
}

// Begin Step.
ZSC_EVENT(input_controller_object, Step, 1) {
    ZSC_LINE(1);
    script(zsc_Script___input_system_tick);
}

ZSC_EVENT(input_controller_object, Step, 0) {
    ZSC_LINE(1);
    call(f_instance_activate_object, asset::obj_controls);
}
