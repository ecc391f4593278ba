// Script file approach: moves a value toward a target by a step without passing it.
#include "runtime/zsc.h"

using namespace zsc;

namespace {
ZSC_DEFINE_GLOBAL(g_approach, "approach");
ZSC_DEFINE_FUNCTION(f_min, "min");
ZSC_DEFINE_FUNCTION(f_max, "max");
}  // namespace

// function approach(value, target, step). A value within the comparison tolerance of the target
// counts as not below it.
ZSC_SCRIPT(approach) {
    ZSC_LINE(1);
    const RValue& value = arg(0);
    const RValue& target = arg(1);
    const RValue& step = arg(2);
    if (value < target)
        result = call(f_min, value + step, target);
    else
        result = call(f_max, value - step, target);
}

ZSC_GLOBAL_SCRIPT(__approach) { global(g_approach) = method(zsc_Script_approach, false); }
