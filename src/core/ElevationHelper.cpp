/*
 * Two static helpers pass straight through to the platform layer. ElevatedRelaunch runs the
 * elevated command as a child process and turns what it does into signals. The child's standard
 * output is searched for kStartedLine: the first sighting emits started, and a later exit emits
 * ended. An exit before that line emits failed, with refused true only for exit code 126. A
 * process that cannot be launched emits failed(false).
 */
#include "core/ElevationHelper.h"

#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDebug>
#include <QProcess>

#include <cstdio>

bool ElevationHelper::isRunningAsAdmin()
{
    // Being able to read block devices is what counts as running as admin here.
    return platform::canReadBlockDevices();
}

bool ElevationHelper::relaunchAsAdmin(const QStringList &imageFiles)
{
    return platform::relaunchElevated(imageFiles);
}

ElevatedRelaunch::ElevatedRelaunch(QObject *parent) : QObject(parent) {}

void ElevatedRelaunch::start(const QStringList &imageFiles)
{
    const platform::Command command =
        platform::elevatedCommand({QString::fromLatin1(kNotifyStartedOption)}, imageFiles);
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] {
        m_output += m_process->readAllStandardOutput();
        // Output is gathered across reads before searching, since the marker line may arrive in
        // pieces.
        if (!m_started && m_output.contains(kStartedLine)) {
            m_started = true;
            m_output.clear();
            emit started();
        }
        // Past 4096 bytes the buffer keeps only its last 256, which bounds memory but leaves room
        // for a marker split across two reads.
        if (m_output.size() > 4096)
            m_output = m_output.right(256);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failed launch is reported here; a child that ran is reported by the finished
        // handler.
        if (error != QProcess::FailedToStart)
            return;
        qWarning() << "[Elevation] pkexec could not be started:" << m_process->errorString();
        emit failed(false);
    });
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus) {
        const QByteArray errors = m_process->readAllStandardError().trimmed();
        if (m_started) {
            emit ended();
            return;
        }
        // pkexec: 126 when the prompt was dismissed or the user is not
        // authorised, 127 when no authentication could be had (no agent).
        qWarning() << "[Elevation] The elevated copy did not start; pkexec exit code" << exitCode << errors;
        emit failed(exitCode == 126);
    });
    qInfo() << "[Elevation] Starting" << command.program << command.arguments;
    m_process->start(command.program, command.arguments);
}

void ElevatedRelaunch::announceStarted()
{
    // Flushed at once because the parent reads this through a pipe, where stdio would otherwise
    // hold it back.
    std::fputs(kStartedLine, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
