/*
 * One logger per process writes each message, stamped to the millisecond, into a file named after
 * the second it was created. The message handler formats every Qt message into a single line and
 * passes it on. instance() builds that logger on first use, in defaultFolder(), and gives its file
 * handle to the crash handler exactly once. Each write holds a mutex and flushes. The constructor
 * deletes old logs until at most kMaxLogFiles remain.
 */
#include "core/Logger.h"

#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

#include <cstdlib>

Logger *Logger::instance()
{
    static Logger logger(defaultFolder());
    // A static initializer runs only once, so the crash target is set for the first logger only,
    // and only if its file opened.
    static const bool crashTargetSet = [] {
        if (logger.isOpen())
            platform::setCrashLogTarget(logger.m_file.handle(), QDateTime::currentDateTime().offsetFromUtc());
        return true;
    }();
    Q_UNUSED(crashTargetSet);
    return &logger;
}

QString Logger::defaultFolder()
{
    // The first message usually comes before the application object exists,
    // when Qt cannot name the application yet; name it after the executable
    // as Qt would once it can.
    if (QCoreApplication::instance() || !QCoreApplication::applicationName().isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
        + QFileInfo(platform::executablePath()).completeBaseName();
}

Logger::Logger(const QString &folder, QObject *parent) : QObject(parent)
{
    QDir dir(folder);
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));

    const QString name = QStringLiteral("log_%1.txt").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    m_file.setFileName(dir.filePath(name));
    // Append, so that two runs started within the same second keep each
    // other's lines instead of overwriting them.
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        m_stream.setDevice(&m_file);

    // Time order reversed puts the oldest first, so removing from the front drops the oldest. The
    // file just opened counts among the ten; with eleven files, one is deleted.
    QFileInfoList logs = dir.entryInfoList({QStringLiteral("log_*.txt")}, QDir::Files, QDir::Time | QDir::Reversed);
    while (logs.size() > kMaxLogFiles) {
        QFile::remove(logs.first().absoluteFilePath());
        logs.removeFirst();
    }
}

Logger::~Logger()
{
    QMutexLocker lock(&m_mutex);
    if (m_file.isOpen()) {
        m_stream.flush();
        m_file.close();
    }
}

void Logger::logMessage(const QString &message)
{
    QMutexLocker lock(&m_mutex);
    // When the file could not be opened, messages are dropped without notice.
    if (!m_file.isOpen())
        return;
    m_stream << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) << message << "\n";
    m_stream.flush();
}

void customMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QString level;
    switch (type) {
    case QtDebugMsg:
        level = QStringLiteral("[DEBUG]");
        break;
    case QtInfoMsg:
        level = QStringLiteral("[INFO]");
        break;
    case QtWarningMsg:
        level = QStringLiteral("[WARNING]");
        break;
    case QtCriticalMsg:
        level = QStringLiteral("[CRITICAL]");
        break;
    case QtFatalMsg:
        level = QStringLiteral("[FATAL]");
        break;
    }
    const QString file = context.file ? QString::fromUtf8(context.file) : QStringLiteral("unknown");
    const QString function = context.function ? QString::fromUtf8(context.function) : QStringLiteral("unknown");
    const QString line = QStringLiteral("%1 [TID:%2] (%3:%4, %5) %6")
                             .arg(level, QString::number(platform::currentThreadNumber()), file,
                                  QString::number(context.line), function, message);
    // Messages of every level go only to the log file; this handler prints nothing to the console.
    Logger::instance()->logMessage(line);
    // A fatal message ends the process after its line is written and flushed, as Qt's default
    // handling would end it.
    if (type == QtFatalMsg)
        std::abort();
}
