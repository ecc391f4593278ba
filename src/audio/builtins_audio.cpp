// The audio built-ins: each reads its arguments, calls one operation of the audio core and
// turns the result into a script value. While -noaudio is given every one of them returns
// undefined at once, except the few that say otherwise.
#include "audio/builtins_audio.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "audio/audio_bus.h"
#include "audio/audio_core.h"
#include "audio/audio_effect_struct.h"
#include "audio/ogg_stream.h"
#include "audio/recording.h"
#include "audio/sync_group.h"
#include "data/ds_map.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/object.h"
#include "runtime/shared_string.h"
#include "runtime/value.h"

namespace {

// The debug word used until Audio_SetDebugWord names another one.
uint32_t s_ownDebugWord = 0;
// Never null: Audio_SetDebugWord puts the address of s_ownDebugWord here when it is given null, so
// the accessors can dereference it without a test.
uint32_t* s_debugWord = &s_ownDebugWord;
// The sync group chosen by audio_sync_group_debug; -1 means none.
int32_t s_debugSyncGroup = -1;

// Gives each built-in the signature the function table and Padded expect. The two object
// parameters are unnamed because no body here uses them. The macro can follow a template header,
// as it does for F_AudioEmitterGetAxis.
#define BUILTIN(name) \
    void name([[maybe_unused]] RValue& result, VXObjectBase*, VXObjectBase*, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)
// The return leaves the enclosing built-in, not just the loop, and does not touch result, so the
// script sees what the caller put there. It has to come first in a body, before arguments are
// converted. The do/while makes the macro a single statement that takes a semicolon.
#define NOAUDIO_RETURN                    \
    do {                                  \
        if (Audio_NoAudioOption()) return; \
    } while (0)

void SetReal(RValue& result, double v) { result = v; }
// The old value is cleared before the payload and kind are written by hand, since these two writes
// alone would simply overwrite whatever result held.
void SetInt32(RValue& result, int32_t v) {
    RValue_SetUndefined(&result);
    result.i32 = v;
    result.kind = KIND_INT32;
}
// A null object leaves the result undefined, so callers can pass on a failed lookup or creation
// without testing it.
void SetObject(RValue& result, VXObjectBase* object) {
    RValue_SetUndefined(&result);
    if (!object) return;
    result.obj = object;
    result.kind = KIND_OBJECT;
}

// An optional float: undefined keeps the default; below 0 or not a number becomes 0.
float OptionalNonNegative(RValue* args, int n, float fallback) {
    // Unset is treated like undefined, so both a skipped argument and one filled in by the caller
    // as undefined keep the default.
    const uint32_t kind = args[n].Kind();
    if (kind == KIND_UNDEFINED || kind == KIND_UNSET) return fallback;
    const float v = Arg_GetFloat(args, n);
    // NaN needs its own test because it compares false with 0. So -0.5 and NaN both give 0, while
    // 1.5 passes through.
    return (std::isnan(v) || v < 0.0f) ? 0.0f : v;
}

// The optional gain, offset, pitch and listener mask from `first` on, read only when the
// argument count is exactly first + 1 .. first + 4.
void ReadPlayOptions(SAudioPlayRequest& request, int argc, RValue* args, int first) {
    // With first = 3, five arguments give extra = 2: gain and offset are read, pitch and mask keep
    // what the request already has. Eight arguments give extra = 5, and then none of the options
    // is read, not even the first four.
    const int extra = argc - first;
    if (extra < 1 || extra > 4) return;
    request.gain = OptionalNonNegative(args, first, request.gain);
    if (extra >= 2) request.offset = OptionalNonNegative(args, first + 1, request.offset);
    if (extra >= 3) request.pitch = OptionalNonNegative(args, first + 2, request.pitch);
    if (extra >= 4) {
        // The mask has no negative-to-zero rule like the three floats: it is a set of bits, so it
        // is taken as unsigned and stored with the same bits in a signed field.
        const uint32_t kind = args[first + 3].Kind();
        if (kind != KIND_UNDEFINED && kind != KIND_UNSET)
            request.listenerMask = static_cast<int32_t>(Arg_GetUInt32(args, first + 3));
    }
}

// An object argument used as a struct: undefined names none; any other non-object value is
// an argument type error.
VXObjectBase* OptionalStruct(RValue* args, int n) {
    const uint32_t kind = args[n].Kind();
    if (kind == KIND_UNDEFINED || kind == KIND_UNSET) return nullptr;
    return Arg_GetStruct(args, n);
}

// A bus argument: undefined names none; an object of another kind is an argument type error.
AudioBus* BusArgument(RValue* args, int n) {
    // Null comes back both for undefined and, after an error has been reported, for an object of
    // the wrong kind; callers treat the two alike.
    VXObjectBase* object = OptionalStruct(args, n);
    if (!object) return nullptr;
    // This test is what makes the static_cast below valid, so it must stay ahead of it. The
    // message counts arguments from 1, hence n + 1.
    if (object->objectKind != OBJECT_KIND_AUDIO_BUS) {
        Runtime_ReportError("%s argument %d incorrect type (%s) needs to be an AudioBus",
                            Builtin_CurrentName(), n + 1, RValue_KindName(&args[n]));
        return nullptr;
    }
    return static_cast<AudioBus*>(object);
}

// ---- plays -----------------------------------------------------------------------------------

BUILTIN(F_AudioPlaySound) {
    NOAUDIO_RETURN;
    // The table registers this function without Padded, so nothing fills in missing arguments and
    // the count has to be checked before args is read.
    if (argc < 3) {
        Runtime_ReportError("audio_play_sound requires at least 3 arguments");
        return;
    }
    // The arguments are converted from last to first, which decides which of several bad ones is
    // met first.
    const bool loop = Arg_GetBool(args, 2);
    const float priority = static_cast<float>(Arg_GetReal(args, 1));
    const int32_t sound = Arg_GetInt32(args, 0);
    // Plain makes a complete request with its defaults; ReadPlayOptions then replaces only the
    // options the script passed, which is why it runs between this and Audio_Play.
    SAudioPlayRequest request = SAudioPlayRequest::Plain(sound, priority, loop);
    ReadPlayOptions(request, argc, args, 3);
    SetReal(result, Audio_Play(request));
}

// Nine fixed arguments are followed by up to four options, so the options count only in calls with
// 10 to 13 arguments. Here loop comes before priority, the reverse of audio_play_sound.
BUILTIN(F_AudioPlaySoundAt) {
    NOAUDIO_RETURN;
    if (argc < 9) {
        Runtime_ReportError("audio_play_sound_at requires at least 9 arguments");
        return;
    }
    const int32_t sound = Arg_GetInt32(args, 0);
    // Declarators in one statement are evaluated left to right, so x, y and z are converted in
    // argument order.
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2), z = Arg_GetFloat(args, 3);
    const float reference = Arg_GetFloat(args, 4), maximum = Arg_GetFloat(args, 5), factor = Arg_GetFloat(args, 6);
    const bool loop = Arg_GetBool(args, 7);
    const float priority = static_cast<float>(Arg_GetReal(args, 8));
    SAudioPlayRequest request = SAudioPlayRequest::AtPosition(sound, loop, priority, x, y, z, reference, maximum, factor);
    ReadPlayOptions(request, argc, args, 9);
    SetReal(result, Audio_Play(request));
}

// The emitter comes before the sound in the script's argument list, and the options start at index
// 4.
BUILTIN(F_AudioPlaySoundOn) {
    NOAUDIO_RETURN;
    if (argc < 4) {
        Runtime_ReportError("audio_play_sound_on requires at least 4 arguments");
        return;
    }
    const int32_t emitter = Arg_GetInt32(args, 0);
    const int32_t sound = Arg_GetInt32(args, 1);
    const bool loop = Arg_GetBool(args, 2);
    const float priority = static_cast<float>(Arg_GetReal(args, 3));
    SAudioPlayRequest request = SAudioPlayRequest::OnEmitter(emitter, sound, loop, priority);
    ReadPlayOptions(request, argc, args, 4);
    SetReal(result, Audio_Play(request));
}

BUILTIN(F_AudioPlaySoundExt) {
    NOAUDIO_RETURN;
    // Undefined gives a null struct, which is still passed to FromStruct, so what a play without
    // options means is decided there and not here.
    VXObjectBase* options = argc >= 1 ? OptionalStruct(args, 0) : nullptr;
    SetReal(result, Audio_Play(SAudioPlayRequest::FromStruct(options)));
}

// ---- sounds and voices -------------------------------------------------------------------------

BUILTIN(F_AudioStopSound) {
    NOAUDIO_RETURN;
    Audio_StopSound(Arg_GetInt32(args, 0));
}
BUILTIN(F_AudioPauseSound) {
    NOAUDIO_RETURN;
    Audio_PauseSound(Arg_GetInt32(args, 0));
}
BUILTIN(F_AudioResumeSound) {
    NOAUDIO_RETURN;
    Audio_ResumeSound(Arg_GetInt32(args, 0));
}
BUILTIN(F_AudioStopAll) {
    NOAUDIO_RETURN;
    Audio_StopAll(false);
}
BUILTIN(F_AudioPauseAll) {
    NOAUDIO_RETURN;
    Audio_PauseAll();
}
BUILTIN(F_AudioResumeAll) {
    NOAUDIO_RETURN;
    Audio_ResumeAll();
}
BUILTIN(F_AudioIsPlaying) {
    NOAUDIO_RETURN;
    // The answer is a real, 1.0 or 0.0, not a boolean; the queries that assign a bool straight to
    // result, such as F_AudioSoundGetLoop, return the boolean kind instead.
    SetReal(result, Audio_IsPlaying(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}
BUILTIN(F_AudioIsPaused) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_IsPaused(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}
BUILTIN(F_AudioExists) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_Exists(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}
// Runs under -noaudio too, where no sound exists.
BUILTIN(F_AudioSoundIsPlayable) {
    // The id is converted before the option is looked at, so the argument is read under -noaudio
    // as well. The test below then short-circuits, and the core is not asked for the sound.
    const int32_t id = Arg_GetInt32(args, 0);
    SetReal(result, !Audio_NoAudioOption() && Audio_Exists(id) ? 1.0 : 0.0);
}
BUILTIN(F_AudioGetType) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_GetType(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioGetName) {
    NOAUDIO_RETURN;
    const int32_t id = Arg_GetInt32(args, 0);
    // With audio disabled the script gets the text "<undefined>", a string, which is not the same
    // as the undefined value that -noaudio leaves.
    RValue_SetString(&result, Audio_IsEnabled() ? Audio_GetName(id) : "<undefined>");
}
BUILTIN(F_AudioSoundLength) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_GetLength(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioSoundGain) {
    NOAUDIO_RETURN;
    const int32_t id = Arg_GetInt32(args, 0);
    const float gain = Arg_GetFloat(args, 1);
    const float ms = static_cast<float>(Arg_GetReal(args, 2));
    // A negative gain becomes 0, so -0.5 silences the sound. The time is passed on as given;
    // F_AudioGroupSetGain, by contrast, also raises a negative time to 0.
    Audio_SetGain(id, gain < 0.0f ? 0.0f : gain, ms);
}
BUILTIN(F_AudioSoundGetGain) {
    NOAUDIO_RETURN;
    // While audio is disabled the answer is 0.0 and the argument is not converted at all, since
    // only the chosen branch of the conditional runs.
    SetReal(result, Audio_IsEnabled() ? Audio_GetGain(Arg_GetInt32(args, 0)) : 0.0);
}
BUILTIN(F_AudioSoundPitch) {
    NOAUDIO_RETURN;
    const int32_t id = Arg_GetInt32(args, 0);
    Audio_SetPitch(id, Arg_GetFloat(args, 1));
}
BUILTIN(F_AudioSoundGetPitch) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_IsEnabled() ? Audio_GetPitch(Arg_GetInt32(args, 0)) : 1.0);
}
BUILTIN(F_AudioSoundSetTrackPosition) {
    NOAUDIO_RETURN;
    const int32_t id = Arg_GetInt32(args, 0);
    const float seconds = Arg_GetFloat(args, 1);
    // A position before the start is moved to the start: -2.5 seeks to 0. A position beyond the
    // end is not checked here.
    Audio_SetTrackPosition(id, seconds < 0.0f ? 0.0f : seconds);
}
BUILTIN(F_AudioSoundGetTrackPosition) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_GetTrackPosition(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioSoundLoop) {
    NOAUDIO_RETURN;
    const int32_t id = Arg_GetInt32(args, 0);
    // The id was read in a statement of its own, which fixes it as the first conversion; C++
    // leaves the order open among the arguments of one call.
    Audio_SetLoop(id, Arg_GetBool(args, 1));
}
BUILTIN(F_AudioSoundGetLoop) {
    NOAUDIO_RETURN;
    // Assigning the bool directly gives the script a boolean value, not a 1 or 0.
    result = Audio_GetLoop(Arg_GetInt32(args, 0));
}
BUILTIN(F_AudioSoundLoopStart) {
    NOAUDIO_RETURN;
    const int32_t id = Arg_GetInt32(args, 0);
    // Loop points travel as doubles, unlike the track position above, which is narrowed to float.
    Audio_SetLoopStart(id, Arg_GetReal(args, 1));
}
BUILTIN(F_AudioSoundGetLoopStart) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_GetLoopStart(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioSoundLoopEnd) {
    NOAUDIO_RETURN;
    const int32_t id = Arg_GetInt32(args, 0);
    Audio_SetLoopEnd(id, Arg_GetReal(args, 1));
}
BUILTIN(F_AudioSoundGetLoopEnd) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_GetLoopEnd(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioSoundSetListenerMask) {
    NOAUDIO_RETURN;
    const int32_t id = Arg_GetInt32(args, 0);
    // Reading the mask as unsigned and then casting keeps the bit pattern, so a mask with only the
    // top bit set, 2147483648, is passed on as -2147483648.
    Audio_SetVoiceListenerMask(id, static_cast<int32_t>(Arg_GetUInt32(args, 1)));
}
BUILTIN(F_AudioSoundGetListenerMask) {
    NOAUDIO_RETURN;
    // While audio is disabled the mask reads as 1, the lowest bit alone.
    SetReal(result, Audio_IsEnabled() ? Audio_GetVoiceListenerMask(Arg_GetInt32(args, 0)) : 1);
}
BUILTIN(F_AudioSoundGetAudioGroup) {
    NOAUDIO_RETURN;
    // The group comes back with the 32-bit integer kind, like the asset ids from
    // F_AudioGroupGetAssets.
    SetInt32(result, Audio_GetSoundGroup(Arg_GetInt32(args, 0)));
}

// ---- the system, master gain, falloff, debug ------------------------------------------------------

BUILTIN(F_AudioSystem) {
    NOAUDIO_RETURN;
    // Under -noaudio this query returns undefined and not 0, because the macro leaves first.
    SetReal(result, Audio_IsEnabled() ? 1.0 : 0.0);
}
// Two table names lead here, audio_system_is_available and audio_system_is_initialised. It has no
// NOAUDIO_RETURN and asks nothing of the core, so the answer is true in each case, even with audio
// turned off.
BUILTIN(F_AudioSystemIsAvailable) { result = true; }
BUILTIN(F_AudioMasterGain) {
    NOAUDIO_RETURN;
    // The form without an index works on listener 0; F_AudioSetMasterGain takes the index from the
    // script.
    Audio_SetMasterGain(0, static_cast<float>(Arg_GetReal(args, 0)));
}
BUILTIN(F_AudioSetMasterGain) {
    NOAUDIO_RETURN;
    const int32_t index = Arg_GetInt32(args, 0);
    Audio_SetMasterGain(index, static_cast<float>(Arg_GetReal(args, 1)));
}
BUILTIN(F_AudioGetMasterGain) {
    NOAUDIO_RETURN;
    const int32_t index = Arg_GetInt32(args, 0);
    // Only listener 0 has a gain to report: index 1 gives 0.0, the same answer as when audio is
    // disabled.
    SetReal(result, Audio_IsEnabled() && index == 0 ? Audio_GetMasterGain(0) : 0.0);
}
BUILTIN(F_AudioChannelNum) {
    NOAUDIO_RETURN;
    Audio_SetChannelCount(Arg_GetInt32(args, 0));
}
BUILTIN(F_AudioFalloffSetModel) {
    NOAUDIO_RETURN;
    Audio_SetFalloffModel(Arg_GetInt32(args, 0));
}
BUILTIN(F_AudioDebug) {
    NOAUDIO_RETURN;
    // Audio_SetDebug replaces the whole word, so this and audio_sync_group_debug switch each other
    // off: audio_debug(1) followed by audio_sync_group_debug(2) leaves 32, not 48. Zero and
    // negative arguments clear the word.
    Audio_SetDebug(Arg_GetInt32(args, 0) > 0 ? 16u : 0u);
    SetReal(result, 0);
}
BUILTIN(F_AudioSyncGroupDebug) {
    NOAUDIO_RETURN;
    const int32_t group = Arg_GetInt32(args, 0);
    // The group is stored before the mode is switched on, so a reader that sees mode 32 finds the
    // right group in Audio_DebugSyncGroup. Passing -1 clears both the group and the mode.
    s_debugSyncGroup = group;
    Audio_SetDebug(group == -1 ? 0u : 32u);
    SetReal(result, 0);
}

// ---- the listener --------------------------------------------------------------------------------

BUILTIN(F_AudioListenerPosition) {
    NOAUDIO_RETURN;
    // The listener built-ins come in pairs: this form works on listener 0, and its "set"
    // counterpart takes the index first, which moves the coordinates up by one argument.
    Audio_ListenerPosition(0, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
BUILTIN(F_AudioListenerSetPosition) {
    NOAUDIO_RETURN;
    const int32_t index = Arg_GetInt32(args, 0);
    Audio_ListenerPosition(index, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}
BUILTIN(F_AudioListenerVelocity) {
    NOAUDIO_RETURN;
    Audio_ListenerVelocity(0, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
BUILTIN(F_AudioListenerSetVelocity) {
    NOAUDIO_RETURN;
    const int32_t index = Arg_GetInt32(args, 0);
    Audio_ListenerVelocity(index, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}
BUILTIN(F_AudioListenerOrientation) {
    NOAUDIO_RETURN;
    // Six floats from args[0] on. The indexed form below reads the same six from args[1] on, so
    // its table entry has to ask for seven arguments.
    Audio_ListenerOrientation(0, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                              Arg_GetFloat(args, 4), Arg_GetFloat(args, 5));
}
BUILTIN(F_AudioListenerSetOrientation) {
    NOAUDIO_RETURN;
    const int32_t index = Arg_GetInt32(args, 0);
    Audio_ListenerOrientation(index, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                              Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6));
}
BUILTIN(F_AudioListenerGetData) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_ListenerGetData(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioGetListenerCount) {
    NOAUDIO_RETURN;
    // A fixed answer, in step with F_AudioGetMasterGain, which reports a gain for index 0 alone.
    SetReal(result, 1);
}
BUILTIN(F_AudioGetListenerInfo) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_ListenerInfo(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioGetListenerMask) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_GetDefaultListenerMask());
}
BUILTIN(F_AudioSetListenerMask) {
    NOAUDIO_RETURN;
    // The default mask is handed over as unsigned, without the signed cast that the mask of a
    // single sound needs.
    Audio_SetDefaultListenerMask(Arg_GetUInt32(args, 0));
}

// ---- emitters ------------------------------------------------------------------------------------

BUILTIN(F_AudioEmitterCreate) {
    NOAUDIO_RETURN;
    // While audio is disabled no emitter is made and the script gets -1. The id has the 32-bit
    // integer kind.
    SetInt32(result, Audio_IsEnabled() ? Audio_CreateEmitter() : -1);
}
BUILTIN(F_AudioEmitterFree) {
    NOAUDIO_RETURN;
    Audio_FreeEmitter(Arg_GetInt32(args, 0));
}
BUILTIN(F_AudioEmitterExists) {
    NOAUDIO_RETURN;
    result = Audio_EmitterExists(Arg_GetInt32(args, 0));
}
BUILTIN(F_AudioEmitterPosition) {
    NOAUDIO_RETURN;
    const int32_t index = Arg_GetInt32(args, 0);
    Audio_EmitterPosition(index, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}
BUILTIN(F_AudioEmitterVelocity) {
    NOAUDIO_RETURN;
    const int32_t index = Arg_GetInt32(args, 0);
    Audio_EmitterVelocity(index, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}
// One body serves the six getters for x, y, z, vx, vy and vz. Axis indexes a three-element array
// and so must be 0, 1 or 2; Velocity picks which vector is fetched.
template <int Axis, bool Velocity>
BUILTIN(F_AudioEmitterGetAxis) {
    NOAUDIO_RETURN;
    float v[3] = {0, 0, 0};
    const int32_t index = Arg_GetInt32(args, 0);
    // A missing emitter reads as 0, which a script cannot tell from an emitter at the origin;
    // audio_emitter_exists answers that question.
    const bool found = Velocity ? Audio_EmitterGetVelocity(index, v) : Audio_EmitterGetPosition(index, v);
    SetReal(result, found ? v[Axis] : 0.0f);
}
BUILTIN(F_AudioEmitterFalloff) {
    NOAUDIO_RETURN;
    const int32_t index = Arg_GetInt32(args, 0);
    Audio_EmitterFalloff(index, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}
BUILTIN(F_AudioEmitterGain) {
    NOAUDIO_RETURN;
    const int32_t index = Arg_GetInt32(args, 0);
    const float gain = Arg_GetFloat(args, 1);
    // A negative gain is turned into 0 and applied, whereas a negative pitch leaves the emitter as
    // it is.
    Audio_EmitterGain(index, gain < 0.0f ? 0.0f : gain);
}
BUILTIN(F_AudioEmitterGetGain) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_EmitterGetGain(Arg_GetInt32(args, 0)));
}
// A negative pitch is ignored before the emitter is looked at.
BUILTIN(F_AudioEmitterPitch) {
    NOAUDIO_RETURN;
    const int32_t index = Arg_GetInt32(args, 0);
    const float pitch = Arg_GetFloat(args, 1);
    // The return is silent: no error is raised, even if the index names no emitter.
    if (pitch < 0.0f) return;
    Audio_EmitterPitch(index, pitch);
}
BUILTIN(F_AudioEmitterGetPitch) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_EmitterGetPitch(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioEmitterSetListenerMask) {
    NOAUDIO_RETURN;
    const int32_t index = Arg_GetInt32(args, 0);
    // The mask stays unsigned all the way in; the getter below casts it to a signed integer, so a
    // mask with all 32 bits set reads back as -1.
    Audio_EmitterListenerMask(index, Arg_GetUInt32(args, 1));
}
BUILTIN(F_AudioEmitterGetListenerMask) {
    NOAUDIO_RETURN;
    SetInt32(result, static_cast<int32_t>(Audio_EmitterGetListenerMask(Arg_GetInt32(args, 0))));
}
BUILTIN(F_AudioEmitterBus) {
    NOAUDIO_RETURN;
    const int32_t index = Arg_GetInt32(args, 0);
    // The bus is resolved before the emitter is looked at, so a wrong kind of object is reported
    // first.
    AudioBus* bus = BusArgument(args, 1);
    // Without a bus the emitter keeps the one it has: undefined does not detach it. What remains
    // is to report a missing emitter, and that only while audio is enabled, since no emitters are
    // created otherwise.
    if (!bus) {
        if (!Audio_EmitterExists(index) && Audio_IsEnabled())
            Runtime_ReportError("Audio emitter with index %d does not exist!\n", index);
        return;
    }
    Audio_EmitterSetBus(index, bus);
}
// Raises for a missing emitter even while audio is disabled.
BUILTIN(F_AudioEmitterGetBus) {
    NOAUDIO_RETURN;
    const int32_t index = Arg_GetInt32(args, 0);
    if (!Audio_IsEnabled()) {
        Runtime_ReportError("Audio emitter with index %d does not exist!\n", index);
        return;
    }
    // An emitter for which the core returns no bus gives undefined, through SetObject.
    SetObject(result, Audio_EmitterGetBus(index));
}

// ---- buses and effects ---------------------------------------------------------------------------

BUILTIN(F_AudioBusCreate) {
    NOAUDIO_RETURN;
    // Without a manager no bus can be made and result is left as the caller passed it.
    if (!g_AudioBusManager) return;
    SetObject(result, g_AudioBusManager->CreateBus());
}
BUILTIN(F_AudioBusGetEmitters) {
    NOAUDIO_RETURN;
    AudioBus* bus = BusArgument(args, 0);
    // No bus, whether undefined or of the wrong kind, gives an empty list, so the script still
    // gets an array. The list is held as a local copy while the array is filled.
    const std::vector<int32_t> emitters = bus ? Audio_BusEmitters(bus) : std::vector<int32_t>{};
    RefDynamicArrayOfRValue* array = Array_CreateEmpty(&result);
    // The length is set first so that At has a slot for each index. The ids are stored as reals
    // here, while F_AudioGroupGetAssets stores 32-bit integers.
    array->SetLength(static_cast<int32_t>(emitters.size()));
    for (size_t i = 0; i < emitters.size(); ++i) *array->At(static_cast<int32_t>(i)) = static_cast<double>(emitters[i]);
}
BUILTIN(F_AudioBusClearEmitters) {
    NOAUDIO_RETURN;
    if (AudioBus* bus = BusArgument(args, 0)) Audio_BusClearEmitters(bus);
}
BUILTIN(F_AudioEffectCreate) {
    NOAUDIO_RETURN;
    // Registered without Padded because the second argument is optional, so the count is checked
    // here.
    if (argc < 1) {
        Runtime_ReportError("audio_effect_create requires at least 1 argument");
        return;
    }
    const uint32_t type = Arg_GetUInt32(args, 0);
    // The struct is converted before the type is tested, so a second argument of the wrong kind is
    // met even when the type is out of range.
    VXObjectBase* initial = argc >= 2 ? OptionalStruct(args, 1) : nullptr;
    // The type is unsigned, so one comparison bounds it to 0 to 6. A larger one, such as 7, leaves
    // result untouched and raises no error.
    if (type > 6) return;
    SetObject(result, AudioEffectStruct_Create(static_cast<int32_t>(type), initial));
}

// ---- audio groups ----------------------------------------------------------------------------------

BUILTIN(F_AudioGroupLoad) {
    NOAUDIO_RETURN;
    SetReal(result, AudioGroup_LoadGroup(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}
BUILTIN(F_AudioGroupUnload) {
    NOAUDIO_RETURN;
    SetReal(result, AudioGroup_UnloadGroup(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}
BUILTIN(F_AudioGroupIsLoaded) {
    NOAUDIO_RETURN;
    SetReal(result, AudioGroup_IsLoaded(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}
BUILTIN(F_AudioGroupLoadProgress) {
    NOAUDIO_RETURN;
    SetReal(result, AudioGroup_LoadProgress(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioGroupName) {
    NOAUDIO_RETURN;
    const char* name = AudioGroup_GetName(Arg_GetInt32(args, 0));
    // A group without a name gives the text "<undefined>", as F_AudioGetName does while audio is
    // disabled; the null pointer must not reach RValue_SetString.
    RValue_SetString(&result, name ? name : "<undefined>");
}
BUILTIN(F_AudioGroupStopAll) {
    NOAUDIO_RETURN;
    AudioGroup_StopAll(Arg_GetInt32(args, 0));
}
BUILTIN(F_AudioGroupSetGain) {
    NOAUDIO_RETURN;
    const int32_t group = Arg_GetInt32(args, 0);
    const float gain = Arg_GetFloat(args, 1);
    const float ms = static_cast<float>(Arg_GetReal(args, 2));
    // Gain and time are both raised to 0 when negative: a gain of -0.5 over -100 is passed on as 0
    // over 0.
    AudioGroup_SetGain(group, gain < 0.0f ? 0.0f : gain, ms < 0.0f ? 0.0f : ms);
}
BUILTIN(F_AudioGroupGetGain) {
    NOAUDIO_RETURN;
    SetReal(result, AudioGroup_GetGain(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioGroupGetAssets) {
    NOAUDIO_RETURN;
    const std::vector<int32_t> assets = AudioGroup_Assets(Arg_GetInt32(args, 0));
    RefDynamicArrayOfRValue* array = Array_CreateEmpty(&result);
    array->SetLength(static_cast<int32_t>(assets.size()));
    // SetInt32 writes straight into the array slot, which exists because the length was set
    // beforehand.
    for (size_t i = 0; i < assets.size(); ++i) SetInt32(*array->At(static_cast<int32_t>(i)), assets[i]);
}

// ---- streams ---------------------------------------------------------------------------------------

BUILTIN(F_AudioCreateStream) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_CreateStream(Arg_GetString(args, 0)));
}
BUILTIN(F_AudioDestroyStream) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_DestroyStream(Arg_GetInt32(args, 0)));
}

// ---- sync groups ---------------------------------------------------------------------------------

BUILTIN(F_AudioCreateSyncGroup) {
    NOAUDIO_RETURN;
    // Only a positive integer counts as true; 0 and -1 both give false.
    SetReal(result, Audio_CreateSyncGroup(Arg_GetInt32(args, 0) > 0));
}
BUILTIN(F_AudioDestroySyncGroup) {
    NOAUDIO_RETURN;
    Audio_DestroySyncGroup(Arg_GetInt32(args, 0));
    // The script gets 0 whatever happened in the core, so the result says nothing about whether
    // the group existed.
    SetReal(result, 0);
}
BUILTIN(F_AudioPlayInSyncGroup) {
    NOAUDIO_RETURN;
    const int32_t group = Arg_GetInt32(args, 0);
    SetReal(result, Audio_PlayInSyncGroup(group, Arg_GetInt32(args, 1)));
}
// Wraps a core function that takes just a group id. The function is a template argument, so start,
// pause, resume and stop each get a plain function of their own that fits the table, with one
// shared body. The script's result is 0 for each of them.
template <void (*Operation)(int32_t)>
BUILTIN(F_AudioSyncGroupCommand) {
    NOAUDIO_RETURN;
    Operation(Arg_GetInt32(args, 0));
    SetReal(result, 0);
}
BUILTIN(F_AudioSyncGroupGetTrackPos) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_SyncGroupTrackPosition(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioSyncGroupIsPlaying) {
    NOAUDIO_RETURN;
    // Sync groups are asked through their own queries, not through audio_is_playing; the answer is
    // again a real 1 or 0.
    SetReal(result, Audio_SyncGroupIsPlaying(Arg_GetInt32(args, 0)) ? 1 : 0);
}
BUILTIN(F_AudioSyncGroupIsPaused) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_SyncGroupIsPaused(Arg_GetInt32(args, 0)) ? 1 : 0);
}

// ---- recording -----------------------------------------------------------------------------------

BUILTIN(F_AudioGetRecorderCount) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_GetRecorderCount());
}
BUILTIN(F_AudioGetRecorderInfo) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_GetRecorderInfo(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioStartRecording) {
    NOAUDIO_RETURN;
    // Starting returns undefined under -noaudio, while stopping, just below, still reaches the
    // core.
    SetReal(result, Audio_StartRecording(Arg_GetInt32(args, 0)));
}
// Runs under -noaudio too: a recorder can still be stopped.
BUILTIN(F_AudioStopRecording) { SetReal(result, Audio_StopRecording(Arg_GetInt32(args, 0))); }

// ---- buffer sounds and play queues -------------------------------------------------------------

BUILTIN(F_AudioCreateBufferSound) {
    NOAUDIO_RETURN;
    // C++ does not fix the order in which the arguments of one call are evaluated, so which of
    // these six conversions runs first is open. Code that depends on the order needs separate
    // statements, as F_AudioPlaySound has.
    SetReal(result, Audio_CreateBufferSound(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                            Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
}
BUILTIN(F_AudioFreeBufferSound) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_FreeBufferSound(Arg_GetInt32(args, 0)));
}
BUILTIN(F_AudioCreatePlayQueue) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_CreatePlayQueue(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}
BUILTIN(F_AudioQueueSound) {
    NOAUDIO_RETURN;
    // The four values are passed in the script's order; checking them is left to the core, whose
    // answer goes back as a real.
    SetReal(result, Audio_QueueSound(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                     Arg_GetInt32(args, 3)));
}
BUILTIN(F_AudioFreePlayQueue) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_FreePlayQueue(Arg_GetInt32(args, 0)));
}

// ---- conversions, the MCI command, the retired music built-ins --------------------------------------

BUILTIN(F_LinToDb) {
    // The conversions are plain arithmetic on one number, yet they too return undefined under
    // -noaudio. A script that needs them in that mode has to do its own conversion.
    NOAUDIO_RETURN;
    SetReal(result, Audio_LinearToDb(Arg_GetReal(args, 0)));
}
BUILTIN(F_DbToLin) {
    NOAUDIO_RETURN;
    SetReal(result, Audio_DbToLinear(Arg_GetReal(args, 0)));
}
// There is no media control interface here: every command returns no text.
BUILTIN(F_MciCommand) {
    // The text is converted and then dropped. There is no NOAUDIO_RETURN, so the empty string also
    // comes back under -noaudio.
    Arg_GetString(args, 0);
    RValue_SetString(&result, "");
}

// One body for the retired names: it logs Line and does nothing else. ReturnsZero is set only for
// audio_music_is_playing, whose callers expect a number to test; the others leave result alone.
template <const char* Line, bool ReturnsZero>
BUILTIN(F_DeprecatedMusic) {
    NOAUDIO_RETURN;
    // Line is passed as an argument and not as the format, so a percent sign in it would be
    // printed as it stands.
    g_DebugConsole->Output("%s", Line);
    if (ReturnsZero) SetReal(result, 0);
}
// Named arrays are needed because a string literal cannot be a template argument, while the
// address of a static array can. They have to be declared before the table that uses them. Each
// one ends its own line, since the "%s" format adds no newline.
constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";
constexpr char kMusicIsPlaying[] = "audio_music_is_playing :: deprecated function\n";

// Fixed-count built-ins read their arguments by position: a call with fewer arguments (only
// possible from outside compiled code) sees undefined for the missing ones.
template <BuiltinFunction F, int N>
void Padded(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args) {
    // A call with enough arguments goes straight through with its real count and array; the
    // copying below is only for short calls.
    if (argc >= N) {
        F(result, self, other, argc, args);
        return;
    }
    // Raw bytes instead of RValue objects, so that no constructor or destructor runs on the
    // copies. They are bitwise and share whatever the caller's values refer to without owning it;
    // destroying them here could release that a second time. N must be at least 1, which is why
    // entries with no arguments are not wrapped.
    alignas(RValue) unsigned char storage[N * sizeof(RValue)];
    RValue* padded = reinterpret_cast<RValue*>(storage);
    for (int i = 0; i < N; ++i) {
        // A call of audio_sound_gain (N = 3) with two arguments copies slots 0 and 1 and makes
        // slot 2 undefined. A null args makes all slots undefined, whatever argc says.
        if (i < argc && args) {
            std::memcpy(static_cast<void*>(&padded[i]), &args[i], sizeof(RValue));
        } else {
            // The payload is zeroed before the kind is set, so no stray stack bytes are left in
            // the value.
            std::memset(static_cast<void*>(&padded[i]), 0, sizeof(RValue));
            padded[i].kind = KIND_UNDEFINED;
        }
    }
    // The built-in is told N, not the caller's count, so a test such as argc >= 1 in
    // F_AudioPlaySoundExt holds here too.
    F(result, self, other, N, padded);
}

// Each row gives the script name, the function and its argument count. The count and the N of
// Padded must agree, and N must exceed the highest index the body reads:
// audio_listener_set_orientation reads args[6] and so needs 7. The rows with -1 point to functions
// that check argc themselves, and those with 0 need no padding. Names may share a function.
const BuiltinDef kSoundBuiltins[] = {
    {"audio_play_sound", F_AudioPlaySound, -1},
    {"audio_play_sound_at", F_AudioPlaySoundAt, -1},
    {"audio_play_sound_on", F_AudioPlaySoundOn, -1},
    {"audio_play_sound_ext", Padded<F_AudioPlaySoundExt, 1>, 1},
    {"audio_stop_sound", Padded<F_AudioStopSound, 1>, 1},
    {"audio_pause_sound", Padded<F_AudioPauseSound, 1>, 1},
    {"audio_resume_sound", Padded<F_AudioResumeSound, 1>, 1},
    {"audio_stop_all", F_AudioStopAll, 0},
    {"audio_pause_all", F_AudioPauseAll, 0},
    {"audio_resume_all", F_AudioResumeAll, 0},
    {"audio_is_playing", Padded<F_AudioIsPlaying, 1>, 1},
    {"audio_is_paused", Padded<F_AudioIsPaused, 1>, 1},
    {"audio_exists", Padded<F_AudioExists, 1>, 1},
    {"audio_sound_is_playable", Padded<F_AudioSoundIsPlayable, 1>, 1},
    {"audio_get_type", Padded<F_AudioGetType, 1>, 1},
    {"audio_get_name", Padded<F_AudioGetName, 1>, 1},
    {"audio_sound_length", Padded<F_AudioSoundLength, 1>, 1},
    {"audio_sound_gain", Padded<F_AudioSoundGain, 3>, 3},
    {"audio_sound_get_gain", Padded<F_AudioSoundGetGain, 1>, 1},
    {"audio_sound_pitch", Padded<F_AudioSoundPitch, 2>, 2},
    {"audio_sound_get_pitch", Padded<F_AudioSoundGetPitch, 1>, 1},
    {"audio_sound_set_track_position", Padded<F_AudioSoundSetTrackPosition, 2>, 2},
    {"audio_sound_get_track_position", Padded<F_AudioSoundGetTrackPosition, 1>, 1},
    {"audio_sound_loop", Padded<F_AudioSoundLoop, 2>, 2},
    {"audio_sound_get_loop", Padded<F_AudioSoundGetLoop, 1>, 1},
    {"audio_sound_loop_start", Padded<F_AudioSoundLoopStart, 2>, 2},
    {"audio_sound_get_loop_start", Padded<F_AudioSoundGetLoopStart, 1>, 1},
    {"audio_sound_loop_end", Padded<F_AudioSoundLoopEnd, 2>, 2},
    {"audio_sound_get_loop_end", Padded<F_AudioSoundGetLoopEnd, 1>, 1},
    {"audio_sound_set_listener_mask", Padded<F_AudioSoundSetListenerMask, 2>, 2},
    {"audio_sound_get_listener_mask", Padded<F_AudioSoundGetListenerMask, 1>, 1},
    {"audio_sound_get_audio_group", Padded<F_AudioSoundGetAudioGroup, 1>, 1},
    {"audio_system", F_AudioSystem, 0},
    {"audio_system_is_available", F_AudioSystemIsAvailable, 0},
    {"audio_system_is_initialised", F_AudioSystemIsAvailable, 0},
    {"audio_master_gain", Padded<F_AudioMasterGain, 1>, 1},
    {"audio_set_master_gain", Padded<F_AudioSetMasterGain, 2>, 2},
    {"audio_get_master_gain", Padded<F_AudioGetMasterGain, 1>, 1},
    {"audio_channel_num", Padded<F_AudioChannelNum, 1>, 1},
    {"audio_falloff_set_model", Padded<F_AudioFalloffSetModel, 1>, 1},
    {"audio_debug", Padded<F_AudioDebug, 1>, 1},
    {"audio_sync_group_debug", Padded<F_AudioSyncGroupDebug, 1>, 1},
    {"audio_listener_position", Padded<F_AudioListenerPosition, 3>, 3},
    {"audio_listener_set_position", Padded<F_AudioListenerSetPosition, 4>, 4},
    {"audio_listener_velocity", Padded<F_AudioListenerVelocity, 3>, 3},
    {"audio_listener_set_velocity", Padded<F_AudioListenerSetVelocity, 4>, 4},
    {"audio_listener_orientation", Padded<F_AudioListenerOrientation, 6>, 6},
    {"audio_listener_set_orientation", Padded<F_AudioListenerSetOrientation, 7>, 7},
    {"audio_listener_get_data", Padded<F_AudioListenerGetData, 1>, 1},
    {"audio_get_listener_count", F_AudioGetListenerCount, 0},
    {"audio_get_listener_info", Padded<F_AudioGetListenerInfo, 1>, 1},
    {"audio_get_listener_mask", F_AudioGetListenerMask, 0},
    {"audio_set_listener_mask", Padded<F_AudioSetListenerMask, 1>, 1},
    {"audio_emitter_create", F_AudioEmitterCreate, 0},
    {"audio_emitter_free", Padded<F_AudioEmitterFree, 1>, 1},
    {"audio_emitter_exists", Padded<F_AudioEmitterExists, 1>, 1},
    {"audio_emitter_position", Padded<F_AudioEmitterPosition, 4>, 4},
    {"audio_emitter_velocity", Padded<F_AudioEmitterVelocity, 4>, 4},
    {"audio_emitter_get_x", Padded<F_AudioEmitterGetAxis<0, false>, 1>, 1},
    {"audio_emitter_get_y", Padded<F_AudioEmitterGetAxis<1, false>, 1>, 1},
    {"audio_emitter_get_z", Padded<F_AudioEmitterGetAxis<2, false>, 1>, 1},
    {"audio_emitter_get_vx", Padded<F_AudioEmitterGetAxis<0, true>, 1>, 1},
    {"audio_emitter_get_vy", Padded<F_AudioEmitterGetAxis<1, true>, 1>, 1},
    {"audio_emitter_get_vz", Padded<F_AudioEmitterGetAxis<2, true>, 1>, 1},
    {"audio_emitter_falloff", Padded<F_AudioEmitterFalloff, 4>, 4},
    {"audio_emitter_gain", Padded<F_AudioEmitterGain, 2>, 2},
    {"audio_emitter_get_gain", Padded<F_AudioEmitterGetGain, 1>, 1},
    {"audio_emitter_pitch", Padded<F_AudioEmitterPitch, 2>, 2},
    {"audio_emitter_get_pitch", Padded<F_AudioEmitterGetPitch, 1>, 1},
    {"audio_emitter_set_listener_mask", Padded<F_AudioEmitterSetListenerMask, 2>, 2},
    {"audio_emitter_get_listener_mask", Padded<F_AudioEmitterGetListenerMask, 1>, 1},
    {"audio_emitter_bus", Padded<F_AudioEmitterBus, 2>, 2},
    {"audio_emitter_get_bus", Padded<F_AudioEmitterGetBus, 1>, 1},
    {"audio_bus_create", F_AudioBusCreate, 0},
    {"audio_bus_get_emitters", Padded<F_AudioBusGetEmitters, 1>, 1},
    {"audio_bus_clear_emitters", Padded<F_AudioBusClearEmitters, 1>, 1},
    {"audio_effect_create", F_AudioEffectCreate, -1},
    {"audio_group_load", Padded<F_AudioGroupLoad, 1>, 1},
    {"audio_group_unload", Padded<F_AudioGroupUnload, 1>, 1},
    {"audio_group_is_loaded", Padded<F_AudioGroupIsLoaded, 1>, 1},
    {"audio_group_load_progress", Padded<F_AudioGroupLoadProgress, 1>, 1},
    {"audio_group_name", Padded<F_AudioGroupName, 1>, 1},
    {"audio_group_stop_all", Padded<F_AudioGroupStopAll, 1>, 1},
    {"audio_group_set_gain", Padded<F_AudioGroupSetGain, 3>, 3},
    {"audio_group_get_gain", Padded<F_AudioGroupGetGain, 1>, 1},
    {"audio_group_get_assets", Padded<F_AudioGroupGetAssets, 1>, 1},
    {"audio_create_stream", Padded<F_AudioCreateStream, 1>, 1},
    {"audio_destroy_stream", Padded<F_AudioDestroyStream, 1>, 1},
    {"audio_create_sync_group", Padded<F_AudioCreateSyncGroup, 1>, 1},
    {"audio_destroy_sync_group", Padded<F_AudioDestroySyncGroup, 1>, 1},
    {"audio_play_in_sync_group", Padded<F_AudioPlayInSyncGroup, 4>, 4},
    {"audio_start_sync_group", Padded<F_AudioSyncGroupCommand<Audio_StartSyncGroup>, 1>, 1},
    {"audio_pause_sync_group", Padded<F_AudioSyncGroupCommand<Audio_PauseSyncGroup>, 1>, 1},
    {"audio_resume_sync_group", Padded<F_AudioSyncGroupCommand<Audio_ResumeSyncGroup>, 1>, 1},
    {"audio_stop_sync_group", Padded<F_AudioSyncGroupCommand<Audio_StopSyncGroup>, 1>, 1},
    {"audio_sync_group_get_track_pos", Padded<F_AudioSyncGroupGetTrackPos, 1>, 1},
    {"audio_sync_group_is_playing", Padded<F_AudioSyncGroupIsPlaying, 1>, 1},
    {"audio_sync_group_is_paused", Padded<F_AudioSyncGroupIsPaused, 1>, 1},
    {"audio_create_buffer_sound", Padded<F_AudioCreateBufferSound, 6>, 6},
    {"audio_free_buffer_sound", Padded<F_AudioFreeBufferSound, 1>, 1},
    {"audio_create_play_queue", Padded<F_AudioCreatePlayQueue, 3>, 3},
    {"audio_queue_sound", Padded<F_AudioQueueSound, 4>, 4},
    {"audio_free_play_queue", Padded<F_AudioFreePlayQueue, 1>, 1},
    {"audio_get_recorder_count", F_AudioGetRecorderCount, 0},
    {"audio_get_recorder_info", Padded<F_AudioGetRecorderInfo, 1>, 1},
    {"audio_start_recording", Padded<F_AudioStartRecording, 1>, 1},
    {"audio_stop_recording", Padded<F_AudioStopRecording, 1>, 1},
    {"lin_to_db", Padded<F_LinToDb, 1>, 1},
    {"db_to_lin", Padded<F_DbToLin, 1>, 1},
    {"MCI_command", Padded<F_MciCommand, 1>, 1},
    {"audio_play_music", Padded<F_DeprecatedMusic<kPlayMusic, false>, 2>, 2},
    {"audio_stop_music", F_DeprecatedMusic<kStopMusic, false>, 0},
    {"audio_pause_music", F_DeprecatedMusic<kPauseMusic, false>, 0},
    {"audio_resume_music", F_DeprecatedMusic<kResumeMusic, false>, 0},
    {"audio_music_gain", Padded<F_DeprecatedMusic<kMusicGain, false>, 2>, 2},
    {"audio_music_is_playing", F_DeprecatedMusic<kMusicIsPlaying, true>, 0},
};

}  // namespace

// The row count comes from the array itself, so a new row is registered without a change here.
void Function_Sound_Init() { Function_AddGroup(kSoundBuiltins, static_cast<int32_t>(std::size(kSoundBuiltins))); }

void Audio_PostSystemStatusEvent() {
    constexpr int32_t kSystemEvent = 75;
    // Each pair takes three arguments: key, number, text. The leading 2 counts the pairs, not the
    // arguments, and has to grow with them. The new map's id is passed on to Audio_PostMapEvent
    // and is not destroyed here.
    const int32_t map = DsMap_CreateWithPairs(2, "event_type", 0.0, "audio_system_status", "status", 0.0, "available");
    Audio_PostMapEvent(kSystemEvent, map);
}

// The word stays the caller's and must outlive its use here; null goes back to the built-in word.
// The current mode is not copied across, so after a switch Audio_GetDebug reports what the new
// word already holds.
void Audio_SetDebugWord(uint32_t* word) { s_debugWord = word ? word : &s_ownDebugWord; }
// Overwrites the whole word, with no merging of bits, so a caller that wants to keep earlier ones
// has to combine them with Audio_GetDebug first.
void Audio_SetDebug(uint32_t mode) { *s_debugWord = mode; }
uint32_t Audio_GetDebug() { return *s_debugWord; }
// Keeps its last value when audio_debug changes the mode, so the group means something only
// together with the mode in the debug word.
int32_t Audio_DebugSyncGroup() { return s_debugSyncGroup; }
