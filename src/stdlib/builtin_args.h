// Argument blocks of the text, math, random, date and digest built-ins.
#pragma once

#include <cstring>
#include <new>

#include "runtime/value.h"

// A call with fewer arguments than a built-in reads (through a method value, or a built-in
// registered with fewer than it reads) sees the missing ones as undefined, so the accessor
// reports its type error with the argument's own number instead of reading past the caller's
// block. A call with enough arguments uses the caller's block as it is.
class ArgBlock {
public:
    ArgBlock(RValue* args, int argc, int wanted) {
        if (argc >= wanted && args) {
            m_args = args;
            return;
        }
        RValue* pad = reinterpret_cast<RValue*>(m_storage);
        for (int i = 0; i < kMax; ++i) {
            RValue* v = new (&pad[i]) RValue();
            v->kind = KIND_UNDEFINED;
            // Bitwise copies: they own nothing, so nothing is released at the end.
            if (args && i < argc) std::memcpy(static_cast<void*>(v), &args[i], sizeof(RValue));
        }
        m_args = pad;
    }
    ArgBlock(const ArgBlock&) = delete;
    ArgBlock& operator=(const ArgBlock&) = delete;

    RValue* Get() const { return m_args; }
    operator RValue*() const { return m_args; }

private:
    static constexpr int kMax = 8;
    alignas(RValue) unsigned char m_storage[kMax * sizeof(RValue)];
    RValue* m_args = nullptr;
};
