// dataRecovery-cli: the scan and restore engines without a window.

#include "cli/CliApp.h"
#include "core/Logger.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
    (void)ignored;
}

} // namespace

int main(int argc, char **argv)
{
    platform::holdLocalTimeZone();
    platform::installCrashHandler();
    // Both programs log into one folder, the one the README names; the name
    // is set before the first message, which decides the log's folder.
    QCoreApplication::setApplicationName(QStringLiteral("dataRecovery"));
    qInstallMessageHandler(customMessageHandler);
    QCoreApplication app(argc, argv);

    CliApp cli;
    // Ctrl-C and termination stop the workers through the event loop.
    if (::pipe(g_signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &cli, [&cli] {
            char buffer[16];
            ssize_t ignored = ::read(g_signalPipe[0], buffer, sizeof buffer);
            (void)ignored;
            cli.interrupt();
        });
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
    }
    return cli.run(app.arguments());
}
