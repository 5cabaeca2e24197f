// Seconds from Ctrl-C to the end of the headless program, during a deep scan
// of a large disk.
//
// usage: stop_latency_bench CLI [BASELINE_CLI] [IMAGE]
// IMAGE (default: a file in the system's temporary folder) is made as a sparse
// 8 TiB file when it does not exist; it takes no room on the disk. Each
// program is started on it with `--mode deep --drive-type SSD -q --json`,
// sent SIGINT after 5 s and awaited. Prints the seconds from the signal to
// the exit, the resident memory when the signal was sent and the most seen
// after it, the exit code, and whether stdout got the summary of what was
// found so far. With BASELINE_CLI (an older build) the same is measured for
// it in the same run and the ratio of the two stop times is printed.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {

constexpr qint64 kImageBytes = qint64(8) << 40;
constexpr int kScanMsBeforeStop = 5000;

// Resident memory of process `pid` in MiB, or -1 once it is gone.
long rssMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    }
    return -1;
}

struct StopResult {
    double seconds = -1;   // from SIGINT to exit
    long rssAtStop = -1;   // MiB
    long rssAfterStop = -1; // the most seen after the signal, MiB
    int exitCode = -1;
    bool summary = false;  // stdout held the JSON summary
};

StopResult measure(const QString &cli, const QString &image)
{
    StopResult r;
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(cli, {QStringLiteral("--mode"), QStringLiteral("deep"), QStringLiteral("--drive-type"), QStringLiteral("SSD"), QStringLiteral("-q"),
                  QStringLiteral("--json"), image});
    if (!p.waitForStarted())
        return r;
    const qint64 pid = p.processId();
    QThread::msleep(kScanMsBeforeStop);
    r.rssAtStop = rssMiB(pid);
    QElapsedTimer t;
    t.start();
    ::kill(pid_t(pid), SIGINT);
    r.rssAfterStop = r.rssAtStop;
    // Sampled until the process is gone; its output is drained meanwhile so
    // that a full pipe cannot hold it up.
    while (!p.waitForFinished(20)) {
        r.rssAfterStop = qMax(r.rssAfterStop, rssMiB(pid));
        if (t.elapsed() > 600000) {
            p.kill();
            p.waitForFinished();
            return r;
        }
    }
    r.seconds = t.nsecsElapsed() / 1e9;
    r.exitCode = p.exitCode();
    const QJsonObject summary = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    r.summary = summary.value(QStringLiteral("interrupted")).toBool() && summary.contains(QStringLiteral("counts"));
    return r;
}

void print(const char *label, const StopResult &r)
{
    std::printf("%-10s %12.3f %10ld %12ld %6d %8s\n", label, r.seconds, r.rssAtStop, r.rssAfterStop, r.exitCode, r.summary ? "yes" : "no");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: stop_latency_bench CLI [BASELINE_CLI] [IMAGE]\n");
        return 1;
    }
    const QString cli = QString::fromLocal8Bit(argv[1]);
    const QString baseline = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const QString image = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QDir::temp().filePath(QStringLiteral("stop_latency_8TiB.img"));
    if (QFileInfo(image).size() != kImageBytes) {
        QFile f(image);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || !f.resize(kImageBytes)) {
            std::fprintf(stderr, "cannot make the sparse image %s\n", qPrintable(image));
            return 1;
        }
    }
    std::printf("image: %s, 8 TiB sparse; SIGINT %d s into a deep scan\n", qPrintable(image), kScanMsBeforeStop / 1000);
    std::printf("%-10s %12s %10s %12s %6s %8s\n", "program", "stop->exit s", "RSS@stop", "max RSS after", "exit", "summary");
    StopResult before;
    if (!baseline.isEmpty()) {
        before = measure(baseline, image);
        print("baseline", before);
    }
    const StopResult after = measure(cli, image);
    print("this", after);
    if (!baseline.isEmpty() && after.seconds > 0 && before.seconds > 0)
        std::printf("stop time, this / baseline: %.4f\n", after.seconds / before.seconds);
    return after.seconds < 0 ? 1 : 0;
}
