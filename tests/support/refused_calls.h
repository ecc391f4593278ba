// System calls made to fail, as an old kernel or a sandbox's filter would fail them: a seccomp
// filter for the rest of the calling process's life (its threads and children included), so only
// for death-test children and forked children.
#pragma once

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace testsupport {

struct RefusedCall {
    long number;        // SYS_...
    int error;          // the errno the call fails with
    int argument = -1;  // when 0..5, only calls with one of `bits` set in this argument fail
    unsigned bits = 0;
    bool noneOfBits = false;  // instead only calls with none of `bits` set in the argument fail
};

// True when the filter is in place.
inline bool RefuseCalls(std::initializer_list<RefusedCall> calls) {
    std::vector<sock_filter> program;
    for (const RefusedCall& call : calls) {
        const bool onArgument = call.argument >= 0;
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call.number), 0,
                                   static_cast<unsigned char>(onArgument ? 3 : 1)));
        if (onArgument) {
            // (The argument's low 32 bits.)
            program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                                       static_cast<unsigned>(offsetof(seccomp_data, args) + 8 * call.argument)));
            // How many to skip when a bit is set (past the refusal, for none of them), and when none is.
            const unsigned char set = call.noneOfBits ? 1 : 0;
            program.push_back(
                BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, call.bits, set, static_cast<unsigned char>(1 - set)));
        }
        program.push_back(
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(call.error) & SECCOMP_RET_DATA)));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Whether this machine lets a process have a filter of its own (a container's filter may refuse
// it); tried in a child process.
inline bool CanRefuseCalls() {
    const pid_t child = fork();
    if (child == 0) _exit(RefuseCalls({}) ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testsupport
