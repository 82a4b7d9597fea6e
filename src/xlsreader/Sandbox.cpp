#include "Sandbox.h"

#include <seccomp.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <initializer_list>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// libseccomp's argument macros are C compound literals.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wc99-extensions"
#endif

namespace XlsSandbox {

namespace {

// Test and fuzzing builds with the sanitizers (PZARC_XLS_READER_SANITIZED, set by the build):
// AddressSanitizer's shadow memory is far larger than any address-space limit a reader should
// have, the sanitizers test whether memory is readable by writing it into a pipe, and a report
// asks whether standard error is a terminal.
#ifdef PZARC_XLS_READER_SANITIZED
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

// Memory for the largest workbook of this format (65,536 rows of 256 cells) with the
// libraries mapped; a hostile size record fails its allocation instead of taking the machine.
constexpr rlim_t MemoryLimit = rlim_t(2) << 30;
// Seconds of processor time; the program stops waiting long before a reader would reach it
// on a sound file.
constexpr rlim_t CpuSeconds = 60;

void Limit(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    ::setrlimit(resource, &limit);
}

bool Allow(scmp_filter_ctx filter, int call)
{
    return seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
}

} // namespace

void CloseInheritedDescriptors()
{
    ::close(STDIN_FILENO);
    if (::syscall(SYS_close_range, 3u, UINT_MAX, 0u) == 0)
        return;
    const long highest = ::sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < (highest > 0 ? highest : 65536); ++fd)
        ::close(int(fd));
}

bool Enter(int input)
{
    if (!Sanitized)
        Limit(RLIMIT_AS, MemoryLimit);
    const rlimit cpu{CpuSeconds, CpuSeconds + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
    // Standard error may be a file (a log); a sanitizer's report must reach it.
    if (!Sanitized)
        Limit(RLIMIT_FSIZE, 0);
    Limit(RLIMIT_CORE, 0);
    if (!Sanitized)
        Limit(RLIMIT_NOFILE, rlim_t(input + 1));

    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter)
        return false;
    bool ok = true;
    // Reading the workbook: only its own descriptor.
    ok &= seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(read), 1,
                           SCMP_A0(SCMP_CMP_EQ, unsigned(input))) == 0;
    ok &= seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(lseek), 1,
                           SCMP_A0(SCMP_CMP_EQ, unsigned(input))) == 0;
    ok &= seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(fstat), 1,
                           SCMP_A0(SCMP_CMP_EQ, unsigned(input))) == 0;
    ok &= seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 2,
                           SCMP_A0(SCMP_CMP_EQ, unsigned(input)),
                           SCMP_A3(SCMP_CMP_EQ, unsigned(AT_EMPTY_PATH))) == 0;
    ok &= Allow(filter, SCMP_SYS(close));
    // Writing the answer and diagnostics.
    if (Sanitized) {
        ok &= Allow(filter, SCMP_SYS(pipe2));
        ok &= Allow(filter, SCMP_SYS(ioctl));
        ok &= Allow(filter, SCMP_SYS(sigaltstack));
        ok &= Allow(filter, SCMP_SYS(write));
        ok &= Allow(filter, SCMP_SYS(writev));
    } else {
        for (const unsigned fd : {unsigned(STDOUT_FILENO), unsigned(STDERR_FILENO)}) {
            ok &= seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, fd)) == 0;
            ok &=
                seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(writev), 1, SCMP_A0(SCMP_CMP_EQ, fd)) == 0;
        }
    }
    // Memory, never executable.
    ok &= Allow(filter, SCMP_SYS(brk));
    ok &= seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1,
                           SCMP_A2(SCMP_CMP_MASKED_EQ, unsigned(PROT_EXEC), 0u)) == 0;
    ok &= seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mprotect), 1,
                           SCMP_A2(SCMP_CMP_MASKED_EQ, unsigned(PROT_EXEC), 0u)) == 0;
    ok &= Allow(filter, SCMP_SYS(munmap));
    ok &= Allow(filter, SCMP_SYS(mremap));
    ok &= Allow(filter, SCMP_SYS(madvise));
    // What the C and C++ run-times may need on the way: locks, random seeds, clocks, the end.
    ok &= Allow(filter, SCMP_SYS(futex));
    ok &= Allow(filter, SCMP_SYS(getrandom));
    ok &= Allow(filter, SCMP_SYS(clock_gettime));
    ok &= Allow(filter, SCMP_SYS(sched_yield));
    // A sanitizer's report (test and fuzzing builds) names the process before anything else.
    ok &= Allow(filter, SCMP_SYS(getpid));
    ok &= Allow(filter, SCMP_SYS(gettid));
    ok &= Allow(filter, SCMP_SYS(rt_sigreturn));
    ok &= Allow(filter, SCMP_SYS(rt_sigprocmask));
    ok &= Allow(filter, SCMP_SYS(exit));
    ok &= Allow(filter, SCMP_SYS(exit_group));
    ok &= ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

} // namespace XlsSandbox
