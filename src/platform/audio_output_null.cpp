/*
 * Turns elapsed clock time into whole periods requested from the client. With a clock, Start runs
 * a thread that calls Pump, which calls Pull for each period due; without one, no thread starts.
 * Stop joins that thread, so its callbacks have ended on return.
 */
#include "platform/audio_output.h"

#include "platform/clock.h"

NullAudioOutput::NullAudioOutput(IAudioOutputClient* client, int64_t (*clock)(), const AudioOutputFormat& format)
    : m_client(client), m_clock(clock), m_format(format),
      m_block(static_cast<size_t>(format.periodFrames) * static_cast<size_t>(format.channels)) {
    if (m_clock) m_periodStart = m_clock();
}

NullAudioOutput::~NullAudioOutput() { Stop(); }

void NullAudioOutput::Start() {
    m_started = true;
    if (!m_clock || m_thread.joinable()) return;
    m_stop = false;
    // Restarted here so that the time since construction does not count as due.
    m_periodStart = m_clock();
    m_thread = std::thread([this] {
        while (!m_stop.load()) {
            if (Pump(m_clock()) == 0) Platform_SleepMicros(1000);
        }
    });
}

void NullAudioOutput::Stop() {
    m_started = false;
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

int32_t NullAudioOutput::Pump(int64_t now) {
    if (m_format.frequency <= 0 || m_format.periodFrames <= 0) return 0;
    // At 48000 Hz, 100000 microseconds make 4800 frames, or three periods of 1600.
    int64_t due = (now - m_periodStart) * m_format.frequency / 1000000;
    int32_t ran = 0;
    while (due >= m_format.periodFrames) {
        Pull(1);
        due -= m_format.periodFrames;
        m_periodStart += static_cast<int64_t>(m_format.periodFrames) * 1000000 / m_format.frequency;
        ++ran;
    }
    return ran;
}

void NullAudioOutput::Pull(int32_t periods) {
    for (int32_t i = 0; i < periods; ++i) m_client->FillOutput(m_block.data(), m_format.periodFrames);
}
