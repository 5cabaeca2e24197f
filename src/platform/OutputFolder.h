#pragma once

// Writing into a target folder that someone else may have prepared. A folder
// is held open and everything below it is made relative to that handle, so a
// folder renamed or replaced by a link after it was opened cannot redirect a
// write; folders and files are created exclusively and a link in the target
// is never followed, so nothing that already sits there is opened, truncated
// or written through. Names handed in are single path components (see
// OutputPaths::sanitizeFileName).

#include <QString>
#include <QtGlobal>

#include <memory>

namespace platform {

// Why an output operation failed: nameTaken when the name exists already in
// any form (file, folder, link), so the caller can pick another.
struct OutputError {
    bool nameTaken = false;
    QString text;
};

// A file being written: every write is whole or an error.
class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(NewFile &&other) noexcept;
    NewFile &operator=(NewFile &&other) noexcept;
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    bool isOpen() const { return m_handle >= 0; }
    // Writes all `length` bytes; a short write is an error.
    bool write(const char *data, qint64 length, OutputError *error);
    bool truncate(qint64 length, OutputError *error);
    // Sets the file's access and modification times, in milliseconds since
    // 1970 UTC (a negative value leaves that time alone). The target keeps
    // what its file system can hold; false when it refuses them.
    bool setTimes(qint64 accessedMs, qint64 modifiedMs);
    // Puts the data on the storage and closes; either failing is an error.
    bool finish(OutputError *error);
    // Closes without asking whether the data arrived (the file is dropped).
    void abandon();

private:
    friend class OutputFolder;
    int m_handle = -1;
};

class OutputFolder {
public:
    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(OutputFolder &&other) noexcept;
    OutputFolder &operator=(OutputFolder &&other) noexcept;
    OutputFolder(const OutputFolder &) = delete;
    OutputFolder &operator=(const OutputFolder &) = delete;

    // Opens a folder by path. Links on the way are followed (the user chose
    // the path) except a link in the last component, which is refused.
    static OutputFolder open(const QString &path, OutputError *error);

    bool isValid() const { return m_handle >= 0; }
    QString path() const { return m_path; }

    // Makes a new sub-folder; fails when the name is taken in any form.
    bool makeFolder(const QString &name, OutputError *error) const;
    // Opens a sub-folder; a link of that name is refused.
    OutputFolder openFolder(const QString &name, OutputError *error) const;
    // Creates a new file for writing; fails when the name is taken in any
    // form, also by a link that points nowhere.
    bool createFile(const QString &name, NewFile *file, OutputError *error) const;
    // Gives `from` the name `to`, failing when `to` is taken.
    bool renameNoReplace(const QString &from, const QString &to, OutputError *error) const;
    bool remove(const QString &name) const;
    // The folder's own access and modification times, as NewFile::setTimes.
    bool setTimes(qint64 accessedMs, qint64 modifiedMs) const;

private:
    int m_handle = -1;
    QString m_path;
};

// An open folder handed from the code that made it to the code that writes
// into it: the writer works below this handle and never looks the folder up
// by its path again.
using SharedOutputFolder = std::shared_ptr<const OutputFolder>;

} // namespace platform
