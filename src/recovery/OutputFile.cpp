#include "recovery/OutputFile.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>

namespace {

// Temporary names are unique within this process by the counter and across
// processes by the process id; a name taken anyway is skipped.
QAtomicInt g_tempCounter;

} // namespace

OutputFile::OutputFile(const platform::OutputFolder &folder) : m_folder(folder)
{
}

OutputFile::~OutputFile()
{
    if (!m_committed)
        discard();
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
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral(".dataRecovery-%1-%2.part")
                                 .arg(QString::number(QCoreApplication::applicationPid()), QString::number(g_tempCounter.fetchAndAddRelaxed(1)));
        if (m_folder.createFile(name, &m_file, &error)) {
            m_tempName = name;
            m_written = 0;
            return true;
        }
        if (!error.nameTaken)
            break;
    }
    return fail(QStringLiteral("Cannot open output file for writing"), error);
}

bool OutputFile::write(const char *data, qint64 length)
{
    platform::OutputError error;
    if (!m_file.write(data, length, &error))
        return fail(QStringLiteral("Cannot write output file"), error);
    m_written += length;
    return true;
}

bool OutputFile::truncate(qint64 length)
{
    platform::OutputError error;
    if (!m_file.truncate(length, &error))
        return fail(QStringLiteral("Cannot write output file"), error);
    m_written = length;
    return true;
}

bool OutputFile::commit(qint64 expectedLength, OutputPaths::UniqueNamer &namer, const QString &name)
{
    if (m_tempName.isEmpty())
        return false;
    platform::OutputError error;
    if (!m_file.finish(&error)) {
        fail(QStringLiteral("Cannot write output file"), error);
        discard();
        return false;
    }
    if (expectedLength >= 0 && m_written != expectedLength) {
        m_error = QStringLiteral("Incomplete: %1 of %2 bytes written").arg(QString::number(m_written), QString::number(expectedLength));
        discard();
        return false;
    }
    // The job's namer keeps its own files apart; a file that sits in the
    // folder already (another run, or a name the file system folds together)
    // makes the rename fail, and the next name is tried.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const QString path = namer.claim(m_folder.path(), name);
        const QString finalName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (m_folder.renameNoReplace(m_tempName, finalName, &error)) {
            m_path = m_folder.path() + QLatin1Char('/') + finalName;
            m_committed = true;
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
    m_file.abandon();
    if (!m_tempName.isEmpty())
        m_folder.remove(m_tempName);
    m_tempName.clear();
}

void OutputFolders::setBase(platform::SharedOutputFolder base)
{
    m_folders.clear();
    m_base = std::move(base);
}

const platform::OutputFolder *OutputFolders::folder(const QString &name, QString *error)
{
    const auto known = m_folders.find(name);
    if (known != m_folders.end())
        return &known->second;
    platform::OutputError e;
    if (!m_base || !m_base->isValid()) {
        if (error)
            *error = QStringLiteral("Cannot open output folder");
        return nullptr;
    }
    if (!m_base->makeFolder(name, &e) && !e.nameTaken) {
        if (error)
            *error = e.text;
        return nullptr;
    }
    platform::OutputFolder opened = m_base->openFolder(name, &e);
    if (!opened.isValid()) {
        if (error)
            *error = e.text;
        return nullptr;
    }
    return &m_folders.emplace(name, std::move(opened)).first->second;
}

platform::SharedOutputFolder openOutputFolder(const QString &path, QString *error)
{
    const QString clean = QDir::cleanPath(path);
    QDir().mkpath(clean);
    platform::OutputError e;
    auto folder = std::make_shared<platform::OutputFolder>(platform::OutputFolder::open(clean, &e));
    if (folder->isValid())
        return folder;
    if (error)
        *error = e.text.isEmpty() ? QStringLiteral("Cannot open output folder") : e.text;
    return {};
}
