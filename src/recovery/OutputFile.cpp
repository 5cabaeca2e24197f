/*
 * Writes one restored file under a temporary name, hashes its bytes as they pass, and renames it
 * into place only once the storage has finished it and its length is the one expected. A caller
 * runs open(), then write() or the nextPiece()/writePiece() pair as often as needed, possibly
 * truncate(), and finally commit(), or close() and then commit(); a file that is never committed
 * is removed by discard() or the destructor. The first piece is hashed in line, and later pieces
 * go to Hasher, a worker thread with a ring of four buffers. Every step that feeds, cuts or reads
 * the hash outside that path first waits for the worker to catch up. OutputFolders keeps each
 * folder it opens under its slash-joined path, so later files and time stamps reach the same
 * handle.
 */
#include "recovery/OutputFile.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Temporary names are unique within this process by the counter and across
// processes by the process id; a name taken anyway is skipped.
QAtomicInt g_tempCounter;

} // namespace

// Hashes the pieces of one file on a thread of its own, in the order they
// were handed over. It owns a small ring of pieces: the caller fills one
// while the hasher works through those handed before, and a piece is filled
// again only once the hasher is done with it.
class OutputFile::Hasher {
public:
    // The caller may run up to four pieces ahead of the hasher before piece() blocks.
    static constexpr int kPieces = 4;

    // The thread starts at construction and runs run() until the destructor sets m_quit.
    explicit Hasher(Sha256 &hash) : m_hash(hash), m_thread([this] { run(); }) {}
    ~Hasher()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The piece to fill next, at least `size` bytes.
    char *piece(qint64 size)
    {
        std::unique_lock lock(m_mutex);
        // Blocks while four pieces are handed but unhashed: with 5 handed and 1 hashed, it waits
        // until the hasher finishes piece 1, which frees slot 5 % 4 = 1.
        m_changed.wait(lock, [this] { return m_handed - m_hashed < kPieces; });
        // The lock can be dropped here because only the caller's thread moves m_handed, and the
        // hasher touches only slots below it.
        lock.unlock();
        // Not in the hasher's hands: the ring is not full.
        QByteArray &p = m_pieces[m_handed % kPieces];
        // Slots only grow, so a buffer sized for a large piece is reused for smaller ones.
        if (p.size() < size)
            p.resize(qsizetype(size));
        return p.data();
    }
    // The slot piece() returned last; it is read without the lock because only this thread changes
    // m_handed.
    const char *current() const { return m_pieces[m_handed % kPieces].constData(); }

    // Hands the first `take` bytes of the piece filled last to the hash.
    void hand(qint64 take)
    {
        {
            const std::lock_guard lock(m_mutex);
            // The length is stored under the same lock as the m_handed step, so the hasher never
            // sees a slot without its length.
            m_lengths[m_handed % kPieces] = take;
            ++m_handed;
        }
        m_changed.notify_all();
    }

    void wait()
    {
        std::unique_lock lock(m_mutex);
        // Returns once every handed piece, zero-length ones included, has gone into the hash.
        m_changed.wait(lock, [this] { return m_hashed == m_handed; });
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_quit || m_hashed < m_handed; });
            // Quitting wins over pending pieces, which are left unhashed; settleHash() is what
            // waits for them.
            if (m_quit)
                return;
            const int at = int(m_hashed % kPieces);
            const QByteArrayView bytes(m_pieces[at].constData(), m_lengths[at]);
            // Hashing runs outside the lock so the caller can fill other slots meanwhile; this
            // slot is not refilled until m_hashed moves past it.
            lock.unlock();
            m_hash.addData(bytes);
            lock.lock();
            // Advancing m_hashed frees a slot and wakes both piece() and wait().
            ++m_hashed;
            m_changed.notify_all();
        }
    }

    Sha256 &m_hash;
    QByteArray m_pieces[kPieces];
    qint64 m_lengths[kPieces] = {};
    qint64 m_handed = 0;
    qint64 m_hashed = 0;
    bool m_quit = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread; // last: starts once the rest is set up
};

OutputFile::OutputFile(const platform::OutputFolder &folder) : m_folder(folder)
{
}

OutputFile::~OutputFile()
{
    // A file that was closed but never renamed is removed too.
    if (!m_committed)
        discard();
}

qint64 OutputFile::hashTake(qint64 length) const
{
    // With a limit, only the bytes still below it count: a limit of 1000 with 900 hashed and a
    // length of 256 gives 100; past the limit the result is 0.
    return m_hashLimit < 0 ? length : qBound<qint64>(0, m_hashLimit - m_hashed, length);
}

void OutputFile::settleHash()
{
    if (m_hasher)
        m_hasher->wait();
}

bool OutputFile::fail(const QString &what, const platform::OutputError &error)
{
    m_error = error.text.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, error.text);
    return false;
}

bool OutputFile::open()
{
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("Cannot open output file for writing");
        return false;
    }
    platform::OutputError error;
    // Only a name that is already taken leads to the next of up to 100 names; any other error ends
    // the attempts.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral(".dataRecovery-%1-%2.part")
                                 .arg(QString::number(QCoreApplication::applicationPid()), QString::number(g_tempCounter.fetchAndAddRelaxed(1)));
        if (m_folder.createFile(name, &m_file, &error)) {
            m_tempName = name;
            m_written = 0;
            m_closed = false;
            // Per-file state is reset, so a second open() starts clean.
            m_hasher.reset();
            m_piecesWritten = 0;
            m_hash.reset();
            m_hashed = 0;
            m_hashLost = false;
            m_sha256.clear();
            return true;
        }
        if (!error.nameTaken)
            break;
    }
    return fail(QStringLiteral("Cannot open output file for writing"), error);
}

bool OutputFile::write(const char *data, qint64 length)
{
    // Pieces already handed over must reach the hash before these bytes, and the Sha256 must never
    // be fed from two threads at once.
    settleHash();
    platform::OutputError error;
    if (!m_file.write(data, length, &error))
        return fail(QStringLiteral("Cannot write output file"), error);
    m_written += length;
    const qint64 take = hashTake(length);
    if (take > 0) {
        m_hash.addData(QByteArrayView(data, take));
        m_hashed += take;
    }
    return true;
}

char *OutputFile::nextPiece(qint64 size)
{
    // The first piece uses a plain buffer hashed in line, so a file of one piece never starts a
    // thread.
    if (m_piecesWritten == 0) {
        if (m_firstPiece.size() < size)
            m_firstPiece.resize(qsizetype(size));
        return m_firstPiece.data();
    }
    if (!m_hasher) {
        m_hasher = std::make_unique<Hasher>(m_hash);
        // The first buffer is already hashed and written by now, so it is released.
        m_firstPiece = QByteArray();
    }
    return m_hasher->piece(size);
}

bool OutputFile::writePiece(qint64 length)
{
    const qint64 take = hashTake(length);
    // The pointer is taken before hand(), which moves current() on to the next slot.
    const char *data = m_hasher ? m_hasher->current() : m_firstPiece.constData();
    if (m_hasher)
        m_hasher->hand(qMax<qint64>(0, take));
    else if (take > 0)
        m_hash.addData(QByteArrayView(data, take));
    // m_hashed counts bytes handed over, not bytes hashed yet; settleHash() makes the two agree.
    m_hashed += qMax<qint64>(0, take);
    ++m_piecesWritten;
    platform::OutputError error;
    if (!m_file.write(data, length, &error))
        return fail(QStringLiteral("Cannot write output file"), error);
    m_written += length;
    return true;
}

bool OutputFile::truncate(qint64 length)
{
    settleHash();
    platform::OutputError error;
    if (!m_file.truncate(length, &error))
        return fail(QStringLiteral("Cannot write output file"), error);
    m_written = length;
    // A cut below the hashed bytes leaves a digest of data the file no longer holds, so none is
    // reported.
    if (length < m_hashed)
        m_hashLost = true;
    return true;
}

bool OutputFile::close(qint64 expectedLength)
{
    if (m_tempName.isEmpty())
        return false;
    // A second close() succeeds at once, which lets commit() follow a close() that succeeded.
    if (m_closed)
        return true;
    settleHash();
    // The worker is joined before the file is finished.
    m_hasher.reset();
    m_firstPiece = QByteArray();
    platform::OutputError error;
    // Before the close: nothing written after this changes them. A file
    // system that cannot hold a date (FAT before 1980) keeps the file.
    if (m_modified.isValid() || m_accessed.isValid())
        m_file.setTimes(m_accessed.isValid() ? m_accessed.toMSecsSinceEpoch() : -1,
                        m_modified.isValid() ? m_modified.toMSecsSinceEpoch() : -1);
    if (!m_file.finish(&error)) {
        fail(QStringLiteral("Cannot write output file"), error);
        discard();
        return false;
    }
    // Example: an expected length of 4096 with 4000 bytes written gives "Incomplete: 4000 of 4096
    // bytes written", and the file is removed.
    if (expectedLength >= 0 && m_written != expectedLength) {
        m_error = QStringLiteral("Incomplete: %1 of %2 bytes written").arg(QString::number(m_written), QString::number(expectedLength));
        discard();
        return false;
    }
    m_closed = true;
    return true;
}

bool OutputFile::commit(qint64 expectedLength, OutputPaths::UniqueNamer &namer, const QString &name)
{
    if (!close(expectedLength))
        return false;
    platform::OutputError error;
    // The job's namer keeps its own files apart; a file that sits in the
    // folder already (another run, or a name the file system folds together)
    // makes the rename fail, and the next name is tried.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        // Each attempt claims a new name, since the namer has recorded the ones before it.
        const QString path = namer.claim(m_folder.path(), name);
        // Only the last component is kept because the rename works within this folder.
        const QString finalName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (m_folder.renameNoReplace(m_tempName, finalName, &error)) {
            m_path = m_folder.path() + QLatin1Char('/') + finalName;
            m_committed = true;
            // A digest is given only when every written byte was hashed; a hash limit below the
            // final length, or a truncate below the hashed bytes, leaves it empty.
            if (!m_hashLost && m_hashed == m_written)
                m_sha256 = m_hash.result().toHex();
            return true;
        }
        if (!error.nameTaken)
            break;
    }
    fail(QStringLiteral("Cannot name output file"), error);
    discard();
    return false;
}

void OutputFile::discard()
{
    // The hasher thread is joined before the file is abandoned and its temporary name removed.
    m_hasher.reset();
    m_file.abandon();
    if (!m_tempName.isEmpty())
        m_folder.remove(m_tempName);
    m_tempName.clear();
}

void OutputFolders::setBase(platform::SharedOutputFolder base)
{
    // Folders opened below an earlier base go, together with their noted times, so nothing in the
    // old target is stamped.
    m_folders.clear();
    m_newest.clear();
    m_base = std::move(base);
}

const platform::OutputFolder *OutputFolders::folder(const QString &name, QString *error)
{
    return folderAt(QStringList{name}, error);
}

const platform::OutputFolder *OutputFolders::folderAt(const QStringList &parts, QString *error)
{
    if (!m_base || !m_base->isValid()) {
        if (error)
            *error = QStringLiteral("Cannot open output folder");
        return nullptr;
    }
    const platform::OutputFolder *parent = m_base.get();
    QString key;
    for (const QString &part : parts) {
        // The key grows one part at a time: the parts a and b look up "a", then "a/b".
        key += (key.isEmpty() ? QString() : QStringLiteral("/")) + part;
        const auto known = m_folders.find(key);
        if (known != m_folders.end()) {
            parent = &known->second;
            continue;
        }
        platform::OutputError e;
        // An entry that already exists is accepted here; openFolder() then decides whether it can
        // be used as a folder.
        if (!parent->makeFolder(part, &e) && !e.nameTaken) {
            if (error)
                *error = e.text;
            return nullptr;
        }
        platform::OutputFolder opened = parent->openFolder(part, &e);
        if (!opened.isValid()) {
            if (error)
                *error = e.text;
            return nullptr;
        }
        // std::map keeps element addresses across inserts, so pointers returned earlier stay valid
        // until setBase().
        parent = &m_folders.emplace(key, std::move(opened)).first->second;
    }
    return parent;
}

void OutputFolders::noteFileTime(const QStringList &parts, const QDateTime &modified)
{
    if (!modified.isValid() || parts.isEmpty())
        return;
    const qint64 ms = modified.toMSecsSinceEpoch();
    QString key;
    for (const QString &part : parts) {
        // Each enclosing folder is raised as well: a file dated T in a/b lifts both "a" and "a/b"
        // to at least T.
        key += (key.isEmpty() ? QString() : QStringLiteral("/")) + part;
        auto it = m_newest.find(key);
        if (it == m_newest.end())
            m_newest.emplace(key, ms);
        else
            it->second = qMax(it->second, ms);
    }
}

void OutputFolders::stampFolderTimes()
{
    // Only folders opened through folderAt() are in m_folders, so the base is never stamped; both
    // times get the newest value.
    for (const auto &[key, ms] : m_newest) {
        const auto folder = m_folders.find(key);
        if (folder != m_folders.end())
            folder->second.setTimes(ms, ms);
    }
}

platform::SharedOutputFolder openOutputFolder(const QString &path, QString *error)
{
    const QString clean = QDir::cleanPath(path);
    // The result of mkpath is not checked; the open below decides whether the folder can be had.
    QDir().mkpath(clean);
    platform::OutputError e;
    auto folder = std::make_shared<platform::OutputFolder>(platform::OutputFolder::open(clean, &e));
    if (folder->isValid())
        return folder;
    if (error)
        *error = e.text.isEmpty() ? QStringLiteral("Cannot open output folder") : e.text;
    return {};
}
