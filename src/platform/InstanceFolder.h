#pragma once

// A folder that belongs to one running process. It is made with an
// unpredictable name (mkdtemp-style) inside a parent folder, mode 0700, and
// locked for as long as the object lives; the destructor removes it with
// everything in it. A folder of a process that died (nobody holds its lock)
// is recognised by removeStale(), so a crash leaves nothing behind for long.
// Two processes never share one, and a name prepared in advance by someone
// else is never taken.

#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

class InstanceFolder {
public:
    ~InstanceFolder();
    InstanceFolder(const InstanceFolder &) = delete;
    InstanceFolder &operator=(const InstanceFolder &) = delete;

    // Makes "<parent>/<prefix>XXXXXX" and locks it; null with *error set when
    // it cannot be made.
    static std::unique_ptr<InstanceFolder> make(const QString &parent, const QString &prefix, QString *error);

    // Removes every "<parent>/<prefix>*" folder of this user whose lock no
    // running process holds, with what is inside (links are removed, never
    // followed). Returns the folders removed.
    static QStringList removeStale(const QString &parent, const QString &prefix);

    QString path() const { return m_path; }

private:
    InstanceFolder() = default;
    QString m_path;
    int m_lock = -1;
};

// Checks that `path` is a folder of this user that nobody else can change
// (not a link; no write bits for group and others unless the sticky bit
// protects what is inside). With `create`, a missing folder is made with mode
// 0700 first. False with *error set otherwise.
bool checkPrivateRoot(const QString &path, bool create, QString *error);

// Whether the file system that holds `path` keeps its data in memory (tmpfs,
// ramfs).
bool isRamBacked(const QString &path);

} // namespace platform
