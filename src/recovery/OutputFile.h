#pragma once

// One restored file on its way into the target, shared by the quick-scan and
// the carved-file restore. It is written under a temporary name in its folder
// with every write checked, and it gets its final name only when it is whole:
// finished on the storage and exactly as long as expected. A file that fails,
// falls short or is dropped (a stop) is removed, so a name the user sees in
// the target always holds a complete file, and a count of restored files
// counts only such files.

#include "core/Sha256.h"
#include "platform/OutputFolder.h"
#include "recovery/OutputPaths.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class OutputFile {
public:
    // `folder` must outlive the file.
    explicit OutputFile(const platform::OutputFolder &folder);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Creates the temporary file; false with error() set when it cannot.
    bool open();
    bool write(const char *data, qint64 length);
    bool write(QByteArrayView bytes) { return write(bytes.data(), bytes.size()); }

    // For a caller that reads the file's bytes itself: it fills the piece
    // nextPiece() hands out (at most `size` bytes) and passes it on with
    // writePiece(). The piece is written at once and hashed on a thread of
    // the file's own while the caller reads the next one, so the hash costs
    // no time of its own where it is slower than the read and the write.
    // A file of one piece is hashed in line, without a thread.
    char *nextPiece(qint64 size);
    bool writePiece(qint64 length);
    // Cuts what was written back to `length` bytes.
    bool truncate(qint64 length);
    qint64 written() const { return m_written; }

    // The SHA-256 of the bytes on their way to the file, taken as they are
    // written (no second read). Only the first `limit` bytes count when a
    // limit is set (a partial carved file is cut back to what its structure
    // vouches for); cutting below what was hashed leaves no hash.
    void setHashLimit(qint64 limit) { m_hashLimit = limit; }
    // Hex digest after a successful commit(); empty when unknown.
    QByteArray sha256() const { return m_sha256; }

    // Times the file gets when it is committed; an invalid one is left as
    // the target sets it. A target that refuses a time keeps the file.
    void setTimes(const QDateTime &modified, const QDateTime &accessed)
    {
        m_modified = modified;
        m_accessed = accessed;
    }

    // Finishes the file and, when `expectedLength` bytes were written (any
    // length when it is negative), gives it the first free name that `namer`
    // hands out for `name` in this folder. Otherwise, and on any failure, the
    // temporary file is removed and error() says why.
    bool commit(qint64 expectedLength, OutputPaths::UniqueNamer &namer, const QString &name);
    // The first half of commit(), which may run on another thread than the
    // naming: finishes the file on the storage and checks its length; false,
    // with the file removed and error() set, when either fails. commit()
    // after a successful close() only names the file.
    bool close(qint64 expectedLength);
    // Removes the temporary file.
    void discard();

    QString error() const { return m_error; }
    // The final path after a successful commit().
    QString path() const { return m_path; }

private:
    class Hasher;

    bool fail(const QString &what, const platform::OutputError &error);
    qint64 hashTake(qint64 length) const;
    // Waits until the hasher has taken in every piece handed to it.
    void settleHash();

    const platform::OutputFolder &m_folder;
    platform::NewFile m_file;
    QString m_tempName;
    QString m_path;
    QString m_error;
    qint64 m_written = 0;
    bool m_committed = false;
    bool m_closed = false;
    Sha256 m_hash;
    qint64 m_hashed = 0;
    qint64 m_hashLimit = -1;
    bool m_hashLost = false;
    QByteArray m_sha256;
    QDateTime m_modified, m_accessed;
    std::unique_ptr<Hasher> m_hasher;
    qint64 m_piecesWritten = 0;
    QByteArray m_firstPiece; // the pieces before the hasher's ring exists
};

// The folders of one restore target: the base folder the job was handed, open
// already, and sub-folders below it (a type folder, or a file's original
// folder path), made on first use and then held open, so the files of a
// folder all go into the folder that was made for them.
class OutputFolders {
public:
    void setBase(platform::SharedOutputFolder base);
    const platform::SharedOutputFolder &base() const { return m_base; }
    // The type folder `name` below the base, made when missing; null with
    // *error set when it cannot be made or is not a folder (a link, a file).
    const platform::OutputFolder *folder(const QString &name, QString *error);
    // The same for a path of folders below the base, each part a single
    // safe component (OutputPaths::folderParts); the base for no parts.
    const platform::OutputFolder *folderAt(const QStringList &parts, QString *error);

    // Remembers that a file dated `modified` went into the folder at
    // `parts`; stampFolderTimes() gives every folder made below the base the
    // newest time of the files inside it, sub-folders included. Called after
    // the files are written, since each new entry changes a folder's time.
    void noteFileTime(const QStringList &parts, const QDateTime &modified);
    void stampFolderTimes();

private:
    platform::SharedOutputFolder m_base;
    std::map<QString, platform::OutputFolder> m_folders; // by parts joined with '/'
    std::map<QString, qint64> m_newest;
};

// Opens the folder at `path` for a restore to write below, making it and
// missing parents first (the caller chose it); null with *error set when it
// cannot be had.
platform::SharedOutputFolder openOutputFolder(const QString &path, QString *error = nullptr);
