// The camera and view built-ins (one group).
#pragma once

void Camera_RegisterBuiltins();
