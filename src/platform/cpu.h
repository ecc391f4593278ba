// Processor facts from the operating system.
#pragma once

// Number of online processors (at least 1).
int Platform_ProcessorCount();
