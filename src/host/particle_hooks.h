// Installs the particle module's hooks (called by Runner_InstallHooks).
#pragma once

void Runner_InstallParticleHooks();
