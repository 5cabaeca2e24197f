// The crash handler for POSIX signals. It writes the same "[CRASH] Code =" line
// as the log handler would, using only async-signal-safe calls: the log file's
// descriptor and the local time offset are captured beforehand, the line is
// formatted into a stack buffer and written with write(2). The signal is then
// re-raised with its default action so the process still dies of it.

#include "platform/Platform.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

std::atomic<int> g_crashLogFd{-1};
std::atomic<qint64> g_utcOffset{0};

struct LineBuffer {
    char data[256];
    int length = 0;

    void put(char c)
    {
        if (length < int(sizeof(data)))
            data[length++] = c;
    }
    void put(const char *s)
    {
        while (*s)
            put(*s++);
    }
    void putNumber(quint64 value, int base = 10, int minDigits = 1)
    {
        char digits[32];
        int n = 0;
        do {
            const int d = int(value % quint64(base));
            digits[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
            value /= quint64(base);
        } while (value != 0 && n < 32);
        while (n < minDigits && n < 32)
            digits[n++] = '0';
        while (n > 0)
            put(digits[--n]);
    }
};

// Days since 1970-01-01 to a civil date (proleptic Gregorian), without libc.
void civilFromDays(qint64 z, qint64 &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = qint64(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2)
        ++y;
}

void onFatalSignal(int sig)
{
    const int fd = g_crashLogFd.load();
    if (fd >= 0) {
        timespec ts {};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        const qint64 local = qint64(ts.tv_sec) + g_utcOffset.load();
        qint64 days = local / 86400;
        qint64 secs = local % 86400;
        if (secs < 0) {
            secs += 86400;
            --days;
        }
        qint64 year;
        unsigned month, day;
        civilFromDays(days, year, month, day);

        LineBuffer line;
        line.putNumber(quint64(year), 10, 4);
        line.put('-');
        line.putNumber(month, 10, 2);
        line.put('-');
        line.putNumber(day, 10, 2);
        line.put(' ');
        line.putNumber(quint64(secs / 3600), 10, 2);
        line.put(':');
        line.putNumber(quint64(secs / 60 % 60), 10, 2);
        line.put(':');
        line.putNumber(quint64(secs % 60), 10, 2);
        line.put('.');
        line.putNumber(quint64(ts.tv_nsec / 1000000), 10, 3);
        line.put(" [DEBUG] [TID:");
        line.putNumber(quint64(::syscall(SYS_gettid)));
        line.put("] (unknown:0, unknown) [CRASH] Code = ");
        line.putNumber(quint64(sig), 16);
        line.put('\n');
        ssize_t ignored = ::write(fd, line.data, size_t(line.length));
        (void)ignored;
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

} // namespace

void setCrashLogTarget(int fd, qint64 utcOffsetSeconds)
{
    g_utcOffset.store(utcOffsetSeconds);
    g_crashLogFd.store(fd);
}

void installCrashHandler()
{
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        ::sigaction(sig, &action, nullptr);
}

} // namespace platform
