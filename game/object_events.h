// Object events made of plain functions: an event whose body is a function of the frame, or of
// the frame and the object's values, registered under the compiled name zsc_Object_<object>_<event>
// and run as a compiled event runs (its own stack-trace frame, at line 1). Objects that share a set
// of events define the set once as a class template whose constructor adds them, and each object
// is one definition of it with its name and its values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "runtime/zsc.h"

namespace game {

// A string literal as a template argument: an object's name ("obj_fenwyse_r") or an event's
// ("Step_0", "Other_10").
template <std::size_t N>
struct Name {
    char text[N] = {};
    constexpr Name() = default;
    constexpr Name(const char (&s)[N]) { std::copy_n(s, N, text); }
    static constexpr std::size_t kLength = N - 1;
};

namespace detail {

template <Name object, Name event>
constexpr auto CompiledEventName() {
    constexpr char kPrefix[] = "zsc_Object_";
    constexpr std::size_t prefix = sizeof kPrefix - 1;
    constexpr std::size_t objectLength = std::remove_cvref_t<decltype(object)>::kLength;
    constexpr std::size_t eventLength = std::remove_cvref_t<decltype(event)>::kLength;
    Name<prefix + objectLength + 1 + eventLength + 1> name;
    char* at = std::copy_n(kPrefix, prefix, name.text);
    at = std::copy_n(object.text, objectLength, at);
    *at++ = '_';
    std::copy_n(event.text, eventLength + 1, at);
    return name;
}

template <Name object, Name event>
inline constexpr auto kCompiledEventName = CompiledEventName<object, event>();

template <auto compiled, auto body>
void Run(VXObjectBase* self, VXObjectBase* other) {
    StackTraceFrame trace(compiled.text);
    zsc::Frame frame(trace, self, other);
    frame.line(1);
    body(frame);
}

template <auto compiled, auto body, const auto& values>
void RunWith(VXObjectBase* self, VXObjectBase* other) {
    StackTraceFrame trace(compiled.text);
    zsc::Frame frame(trace, self, other);
    frame.line(1);
    body(frame, values);
}

}  // namespace detail

// The event `event` of `object`: body(frame).
template <Name object, Name event, auto body>
void AddEvent() {
    constexpr const auto& compiled = detail::kCompiledEventName<object, event>;
    Compiled_Register(compiled.text, reinterpret_cast<void*>(&detail::Run<compiled, body>), nullptr,
                      CompiledKind::Event);
}

// The event `event` of `object`: body(frame, values).
template <Name object, Name event, auto body, const auto& values>
void AddEvent() {
    constexpr const auto& compiled = detail::kCompiledEventName<object, event>;
    Compiled_Register(compiled.text, reinterpret_cast<void*>(&detail::RunWith<compiled, body, values>), nullptr,
                      CompiledKind::Event);
}

}  // namespace game
