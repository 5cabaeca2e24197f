#pragma once

// Process-wide log. customMessageHandler turns every Qt message into one line
// ("[LEVEL] [TID:n] (file:line, function) text") and hands it to the Logger
// singleton, which appends it with a time stamp to this run's log file and
// flushes at once, so the last lines before a crash are on disk. One file per
// run ("log_yyyyMMdd_HHmmss.txt"); at most ten such files are kept.

#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTextStream>

class Logger : public QObject {
    Q_OBJECT
public:
    static Logger *instance();

    // A logger writing into `folder`; instance() uses defaultFolder().
    explicit Logger(const QString &folder, QObject *parent = nullptr);
    ~Logger() override;

    void logMessage(const QString &message);

    QString filePath() const { return m_file.fileName(); }
    bool isOpen() const { return m_file.isOpen(); }

    static QString defaultFolder();

    static constexpr int kMaxLogFiles = 10;

private:
    QFile m_file;
    QTextStream m_stream;
    QMutex m_mutex;
};

void customMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
