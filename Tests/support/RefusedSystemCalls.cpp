// SPDX-License-Identifier: MIT
#include "support/RefusedSystemCalls.h"

#include <cstddef>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace TestSupport {

namespace {

#if defined(__x86_64__)
// Zero on any other architecture makes refuseSystemCalls return false before building a filter.
constexpr unsigned NativeArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned NativeArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned NativeArchitecture = 0;
#endif

// The low half of the second argument.
constexpr unsigned secondArgumentOffset()
{
    // args is an array of 64-bit values, so the second argument starts 8 bytes in. A BPF word load
    // reads 32 bits, and on big-endian the low half is a further 4 bytes on. Only those low 32
    // bits are compared.
    return offsetof(seccomp_data, args) + sizeof(__u64) + (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 0 : 4);
}

sock_filter statement(unsigned short code, unsigned value)
{
    return BPF_STMT(code, value);
}

sock_filter jump(unsigned value, unsigned char ifEqual, unsigned char ifNot)
{
    return BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, ifEqual, ifNot);
}

}

bool refuseSystemCalls(const QList<RefusedSystemCall> &calls)
{
    if (NativeArchitecture == 0)
        return false;
    const unsigned loadNumber = offsetof(seccomp_data, nr);
    // The filter checks the architecture first. On a match the jump skips the allow; a call made
    // through any other ABI is allowed. Then the call number is loaded for the tests below.
    std::vector<sock_filter> program {
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        jump(NativeArchitecture, 1, 0),
        statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        statement(BPF_LD | BPF_W | BPF_ABS, loadNumber),
    };
    for (const RefusedSystemCall &call : calls) {
        // The error is masked to the data bits; the refused call then returns -1 with errno set to
        // it.
        const unsigned refuse = SECCOMP_RET_ERRNO | (unsigned(call.error) & SECCOMP_RET_DATA);
        if (!call.secondArgument) {
            // A match falls through to the refuse. A mismatch jumps 1, over it, to the next call's
            // test.
            program.push_back(jump(unsigned(call.number), 0, 1));
            program.push_back(statement(BPF_RET | BPF_K, refuse));
            continue;
        }
        // Not this call: past the argument's test and the number's load again.
        program.push_back(jump(unsigned(call.number), 0, 4));
        program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, secondArgumentOffset()));
        program.push_back(jump(*call.secondArgument, 0, 1));
        program.push_back(statement(BPF_RET | BPF_K, refuse));
        program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, loadNumber));
    }
    // A call that no entry refused is allowed.
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter { static_cast<unsigned short>(program.size()), program.data() };
    // The kernel only takes a filter from an unprivileged process once no-new-privileges is set.
    // TSYNC puts the filter on every thread. A filter cannot be removed, so it lasts for the rest
    // of the process.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
        && ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) == 0;
}

}
