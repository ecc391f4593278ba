// The "Time.." built-in group: time sources, call_later and the tempo conversions.
#pragma once

void TimeSource_Register();
