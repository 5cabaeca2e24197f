// The folder view on a real quick scan: a FAT32 image whose deleted folders
// are nested three deep (tests/fixtures/make_fat_longnames.sh) is scanned into
// a scan database, and the folder model must show every deleted file in the
// folder the image's manifest names, with the counts of each folder, load a
// folder's files when it is opened, follow the filter, and share its checks
// with the type view (by record id), both ways.

#include "database/DatabaseManager.h"
#include "quickscan/TSKMetadataExtractor.h"
#include "ui/FileExplorerWidget.h"
#include "ui/FolderResultsModel.h"
#include "ui/ScanResultsModel.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {

constexpr int kHangGuardMs = 60000;
const QString kFixtures = QStringLiteral(DR_BINARY_DIR "/fixtures/folderview");
const QString kImage = kFixtures + QStringLiteral("/fat32_longnames.img");

// Folder path ("/Notes/Beta notes") → names of the deleted files directly in it.
QMap<QString, QStringList> manifestFolders()
{
    QMap<QString, QStringList> folders;
    QFile f(kImage + QStringLiteral(".manifest.tsv"));
    if (!f.open(QIODevice::ReadOnly))
        return folders;
    f.readLine();
    while (!f.atEnd()) {
        const QString path = QString::fromUtf8(f.readLine()).section(QLatin1Char('\t'), 0, 0);
        if (path == QLatin1String("/Keep/still here.txt"))
            continue; // never deleted
        folders[path.section(QLatin1Char('/'), 0, -2)].append(path.section(QLatin1Char('/'), -1));
    }
    return folders;
}

bool reloadFolders(FolderResultsModel &folders)
{
    QSignalSpy loaded(&folders, &FolderResultsModel::foldersLoaded);
    folders.reload();
    return loaded.wait(kHangGuardMs);
}

// The names of the file rows of a folder, after its first page is in.
QStringList fileNames(FolderResultsModel &folders, const QModelIndex &folder)
{
    if (folders.canFetchMore(folder)) {
        QSignalSpy page(&folders, &FolderResultsModel::pageLoaded);
        folders.fetchMore(folder);
        if (!page.wait(kHangGuardMs))
            return {QStringLiteral("<no page>")};
    }
    QStringList names;
    for (int row = 0; row < folders.rowCount(folder); ++row) {
        const QModelIndex child = folders.index(row, ScanResultsModel::NameColumn, folder);
        if (child.data(ScanResultsModel::KindRole).toInt() == ScanResultsModel::FileKind)
            names << child.data().toString();
    }
    return names;
}

QString folderText(const QModelIndex &folder)
{
    return folder.siblingAtColumn(ScanResultsModel::NameColumn).data().toString();
}

} // namespace

class TestFolderView : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    DatabaseManager m_db;
    QMap<QString, QStringList> m_expected;

private slots:
    void initTestCase()
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral("bash"), {QStringLiteral(DR_SOURCE_DIR "/tests/fixtures/make_fat_longnames.sh"), kFixtures});
        QVERIFY(p.waitForFinished(-1));
        if (p.exitCode() == 3)
            QSKIP("FAT images cannot be made here (needs mtools and dosfstools)");
        QCOMPARE(p.exitCode(), 0);
        m_expected = manifestFolders();
        QVERIFY(m_expected.contains(QStringLiteral("/Notes/Beta notes/Second level/third level")));

        QVERIFY(m_db.openDatabase(m_dir.path()));
        QList<DeletedFileMetadata> found;
        TSKMetadataExtractor extractor(kImage);
        connect(&extractor, &TSKMetadataExtractor::fileFound, this,
                [&found](const DeletedFileMetadata &file) { found.append(file); });
        QList<DeletedFileMetadata> deletedFolders;
        connect(&extractor, &TSKMetadataExtractor::deletedFolderFound, this,
                [&deletedFolders](const DeletedFileMetadata &folder) { deletedFolders.append(folder); });
        extractor.extractFilesAsync();
        QVERIFY(!found.isEmpty());
        QVERIFY(!deletedFolders.isEmpty());
        QCOMPARE(m_db.insertDeletedFiles(found + deletedFolders), int(found.size() + deletedFolders.size()));
    }

    void everyFileInItsFolder()
    {
        ScanResultsModel types;
        types.setDatabase(&m_db);
        FolderResultsModel folders(&types);
        QVERIFY(reloadFolders(folders));

        QCOMPARE(folders.rowCount(), 1); // one partition: its root
        int total = 0;
        for (auto it = m_expected.cbegin(); it != m_expected.cend(); ++it)
            total += int(it.value().size());
        QCOMPARE(folderText(folders.index(0, 0)), QStringLiteral("/ (%1)").arg(total));

        for (auto it = m_expected.cbegin(); it != m_expected.cend(); ++it) {
            const QModelIndex folder = folders.folderIndex(it.key());
            QVERIFY2(folder.isValid(), qPrintable(it.key()));
            const QStringList shown = fileNames(folders, folder);
            QCOMPARE(shown.size(), it.value().size());
            for (const QString &name : it.value()) {
                // Slots that do not fit their short entry leave the short name.
                if (name != QLatin1String("mismatched slots.txt"))
                    QVERIFY2(shown.contains(name), qPrintable(it.key() + QLatin1Char('/') + name));
            }
        }

        // The folders removed with mdeltree are marked; the one that stays is not.
        for (const QString &path : m_expected.keys()) {
            QCOMPARE(folders.folderIndex(path).data(FolderResultsModel::DeletedFolderRole).toBool(),
                     path.startsWith(QLatin1String("/Notes")));
        }
        QVERIFY(!folders.index(0, 0).data(FolderResultsModel::DeletedFolderRole).toBool());

        // Subfolders come first, by name, and count the files below them.
        const QModelIndex notes = folders.folderIndex(QStringLiteral("/Notes"));
        QStringList rows;
        for (int row = 0; row < folders.rowCount(notes); ++row)
            rows << folders.index(row, ScanResultsModel::NameColumn, notes).data().toString();
        const int beta = int(m_expected.value(QStringLiteral("/Notes/Beta notes")).size()
                             + m_expected.value(QStringLiteral("/Notes/Beta notes/Second level")).size()
                             + m_expected.value(QStringLiteral("/Notes/Beta notes/Second level/third level")).size());
        QCOMPARE(rows.mid(0, 3), (QStringList{QStringLiteral("Alpha notes (%1)").arg(m_expected.value(QStringLiteral("/Notes/Alpha notes")).size()),
                                              QStringLiteral("Beta notes (%1)").arg(beta),
                                              QStringLiteral("top level summary.txt")}));
        // The tooltip of a file names its whole original path.
        const QModelIndex summary = folders.index(2, ScanResultsModel::NameColumn, notes);
        QVERIFY(summary.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("/Notes/top level summary.txt\n")));
    }

    void followsTheFilter()
    {
        ScanResultsModel types;
        types.setDatabase(&m_db);
        FolderResultsModel folders(&types);
        QVERIFY(reloadFolders(folders));
        QSignalSpy loaded(&folders, &FolderResultsModel::foldersLoaded);
        ResultsFilter f;
        f.name = QStringLiteral("deepest*");
        types.setFilter(f);
        QVERIFY(loaded.wait(kHangGuardMs));

        const QModelIndex deepest = folders.folderIndex(QStringLiteral("/Notes/Beta notes/Second level/third level"));
        QVERIFY(deepest.isValid());
        QCOMPARE(fileNames(folders, deepest).size(), 6);
        // Folders without a matching file below them are gone.
        QVERIFY(!folders.folderIndex(QStringLiteral("/Keep")).isValid());
        QVERIFY(!folders.folderIndex(QStringLiteral("/Notes/Alpha notes")).isValid());
        QCOMPARE(folderText(folders.folderIndex(QStringLiteral("/Notes"))), QStringLiteral("Notes (6)"));
    }

    // Checks made in one view are the checks of the other.
    void switchingViewsKeepsTheChecks()
    {
        FileExplorerWidget browser;
        browser.setDatabaseManager(&m_db);
        browser.resize(1100, 700);
        browser.show();
        browser.finishScanDisplay();
        ScanResultsModel *types = browser.model();
        QTRY_VERIFY_WITH_TIMEOUT(types->typeIndex(false, QStringLiteral("csv")).isValid(), kHangGuardMs);

        QSignalSpy loaded(browser.folderModel(), &FolderResultsModel::foldersLoaded);
        browser.showView(1);
        QVERIFY(loaded.wait(kHangGuardMs));
        QCOMPARE(browser.findChild<QTabBar *>(QStringLiteral("viewTabs"))->currentIndex(), 1);
        FolderResultsModel *folders = browser.folderModel();
        const QModelIndex second = folders->folderIndex(QStringLiteral("/Notes/Beta notes/Second level"));
        QVERIFY(!fileNames(*folders, second).isEmpty());
        const QModelIndex file = folders->index(folders->rowCount(second) - 1, ScanResultsModel::CheckColumn, second);
        QCOMPARE(file.data(ScanResultsModel::KindRole).toInt(), int(ScanResultsModel::FileKind));
        QVERIFY(folders->setData(file, Qt::Checked, Qt::CheckStateRole));
        const qint64 id = file.data(ScanResultsModel::RecordIdRole).toLongLong();
        QCOMPARE(types->selection().quickIds, QSet<qint64>{id});
        QCOMPARE(types->selectedFileCount(), 1);

        // In the type view the same record shows checked.
        browser.showView(0);
        const QModelIndex csv = types->typeIndex(false, QStringLiteral("csv"));
        QSignalSpy page(types, &ScanResultsModel::pageLoaded);
        if (types->canFetchMore(csv)) {
            types->fetchMore(csv);
            QVERIFY(page.wait(kHangGuardMs));
        }
        bool seen = false;
        for (int row = 0; row < types->rowCount(csv); ++row) {
            const QModelIndex r = types->index(row, ScanResultsModel::CheckColumn, csv);
            const bool checked = r.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            QCOMPARE(checked, r.data(ScanResultsModel::RecordIdRole).toLongLong() == id);
            seen |= checked;
        }
        QVERIFY(seen);

        // A whole type checked in the type view checks its files in the folder view.
        QVERIFY(types->setData(types->typeIndex(false, QStringLiteral("bin")), Qt::Checked, Qt::CheckStateRole));
        browser.showView(1);
        const QModelIndex third = folders->folderIndex(QStringLiteral("/Notes/Beta notes/Second level/third level"));
        QCOMPARE(fileNames(*folders, third).size(), 6);
        for (int row = 0; row < folders->rowCount(third); ++row)
            QCOMPARE(folders->index(row, ScanResultsModel::CheckColumn, third).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    }
};

QTEST_MAIN(TestFolderView)
#include "tst_folderview.moc"
