// The runner's entry as a whole: the restart loop, one turn's start-up and shutdown steps, the
// main thread's message pump, the guarded steps, the runner's folders and the scheduler setting.
#pragma once

#include "host/guarded_steps.h"
#include "host/main_thread.h"
#include "host/restart_loop.h"
#include "host/runner_folders.h"
#include "host/startup_shutdown.h"
#include "runtime/scheduler_resolution.h"
