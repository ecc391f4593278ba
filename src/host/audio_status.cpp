#include "host/audio_status.h"

#include <cstdint>

#include "world/step_handlers.h"

void PostAudioStatusEvent() {
    constexpr int32_t kSystemEvent = 75;
    const AsyncServices& services = Async_Services();
    if (!services.mapCreate || !services.mapAddString) return;
    const int32_t map = services.mapCreate();
    services.mapAddString(map, "event_type", "audio_system_status");
    services.mapAddString(map, "status", "available");
    Async_PostMapEvent(map, kSystemEvent);
}
