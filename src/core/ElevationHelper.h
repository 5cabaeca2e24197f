#pragma once

// Rights to read drives. The program starts with the user's own rights: image
// files and the devices the user may read (the `disk` group) need no more.
// Only a drive the user picks and cannot read asks for more, by starting the
// program again through pkexec; a refused or failed elevation leaves this
// copy running.

#include <QObject>
#include <QStringList>

class QProcess;

class ElevationHelper : public QObject {
    Q_OBJECT
public:
    static bool isRunningAsAdmin();
    // Starts the elevated copy detached, with `imageFiles` passed on.
    static bool relaunchAsAdmin(const QStringList &imageFiles = {});
};

// One attempt to start the elevated copy and watch what becomes of it. The
// copy is told (by the hidden option kNotifyStartedOption) to print
// kStartedLine on its standard output once its window is up; pkexec passes
// that through. `started` then means the user now has the elevated window;
// `failed` means there is none, with `refused` true when the user dismissed
// the password prompt or was not authorised.
class ElevatedRelaunch : public QObject {
    Q_OBJECT
public:
    static constexpr char kNotifyStartedOption[] = "--notify-started";
    static constexpr char kStartedLine[] = "dataRecovery: elevated window open";

    explicit ElevatedRelaunch(QObject *parent = nullptr);

    void start(const QStringList &imageFiles);

    // Called by the elevated copy once its window shows, when it was started
    // with kNotifyStartedOption.
    static void announceStarted();

signals:
    void started();
    void failed(bool refused);
    // The elevated copy has ended (after `started`).
    void ended();

private:
    QProcess *m_process = nullptr;
    bool m_started = false;
    QByteArray m_output;
};
