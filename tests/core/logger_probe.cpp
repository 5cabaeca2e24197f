// Logs through the real message handler, then ends as the first argument says:
// "plain" returns, "fatal" calls qFatal, "crash" dies of SIGSEGV.

#include "core/Logger.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDebug>

#include <csignal>
#include <cstring>

int main(int argc, char **argv)
{
    platform::installCrashHandler();
    qInstallMessageHandler(customMessageHandler);
    qWarning() << "[Probe] before application";
    QCoreApplication app(argc, argv);
    const char *mode = argc > 1 ? argv[1] : "plain";
    qInfo().noquote() << "[Probe] literal %1 stays";
    if (std::strcmp(mode, "fatal") == 0)
        qFatal("[Probe] fatal message");
    if (std::strcmp(mode, "crash") == 0)
        std::raise(SIGSEGV);
    return 0;
}
