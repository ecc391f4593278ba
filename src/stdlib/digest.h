// The digests moved to the data module; this name stays for older includes.
#pragma once

#include "data/digest.h"
