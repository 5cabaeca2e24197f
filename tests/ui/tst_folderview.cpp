// The folder view on a real quick scan: a FAT32 image whose deleted folders
// are nested three deep (tests/fixtures/make_fat_longnames.sh) is scanned into
// a scan database, and the folder model must show every deleted file in the
// folder the image's manifest names, with the counts of each folder, load a
// folder's files when it is opened, follow the filter, and share its checks
// with the type view (by record id), both ways.
// A folder's check box checks every file below it (under the filter), shows
// partly checked folders, and what it checked restores byte for byte; a
// folder of 10,000 files is checked by the reader thread, not the GUI thread.

#include "database/DatabaseManager.h"
#include "recovery/RestoreJob.h"
#include "quickscan/TSKMetadataExtractor.h"
#include "ui/FileExplorerWidget.h"
#include "ui/FolderResultsModel.h"
#include "ui/ScanResultsModel.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using FolderStates = QMap<QString, int>;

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

int checkOf(const QModelIndex &index)
{
    return index.siblingAtColumn(ScanResultsModel::CheckColumn).data(Qt::CheckStateRole).toInt();
}

// Path ("/Notes/a.txt") → sha256 hex of every deleted file of the manifest.
QHash<QString, QByteArray> manifestHashes()
{
    QHash<QString, QByteArray> hashes;
    QFile f(kImage + QStringLiteral(".manifest.tsv"));
    if (!f.open(QIODevice::ReadOnly))
        return hashes;
    f.readLine();
    while (!f.atEnd()) {
        const QList<QByteArray> cells = f.readLine().trimmed().split('\t');
        if (cells.size() >= 2)
            hashes.insert(QString::fromUtf8(cells.at(0)), cells.at(1));
    }
    return hashes;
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

    // A folder's check box checks every file in it and below it that the
    // filter lets through: the ids the type model holds afterwards are
    // those of the records whose paths lie below the folder, worked out here
    // from the records themselves.
    void checkingAFolderChecksWhatIsBelowIt_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        // folder path → the check state it shows afterwards
        QTest::addColumn<FolderStates>("states");
        QTest::newRow("a nested deleted folder")
            << QStringLiteral("/Notes/Beta notes") << QString()
            << FolderStates{{QStringLiteral("/Notes/Beta notes"), Qt::Checked},
                                  {QStringLiteral("/Notes/Beta notes/Second level/third level"), Qt::Checked},
                                  {QStringLiteral("/Notes"), Qt::PartiallyChecked},
                                  {QStringLiteral("/"), Qt::PartiallyChecked},
                                  {QStringLiteral("/Notes/Alpha notes"), Qt::Unchecked},
                                  {QStringLiteral("/Keep"), Qt::Unchecked}};
        QTest::newRow("the partition's root")
            << QStringLiteral("/") << QString()
            << FolderStates{{QStringLiteral("/"), Qt::Checked},
                                  {QStringLiteral("/Keep"), Qt::Checked},
                                  {QStringLiteral("/Notes/Alpha notes"), Qt::Checked}};
        QTest::newRow("under a filter only what it shows")
            << QStringLiteral("/Notes") << QStringLiteral("deepest*")
            << FolderStates{{QStringLiteral("/Notes"), Qt::Checked}, {QStringLiteral("/"), Qt::Checked}};
    }

    void checkingAFolderChecksWhatIsBelowIt()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(FolderStates, states);

        ScanResultsModel types;
        types.setDatabase(&m_db);
        FolderResultsModel folders(&types);
        if (!name.isEmpty()) {
            ResultsFilter f;
            f.name = name;
            types.setFilter(f);
        }
        QVERIFY(reloadFolders(folders));

        QSet<qint64> expected;
        const QString below = folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
        for (const DeletedFileMetadata &file : m_db.getAllDeletedFiles()) {
            const QString path = ScanResultsModel::displayPath(file.fullPath);
            if (!file.isDirectory && path.startsWith(below)
                && (name.isEmpty() || file.fileName.startsWith(name.chopped(1))))
                expected.insert(file.id);
        }
        QVERIFY(!expected.isEmpty());

        const QModelIndex target = folders.folderIndex(folder);
        QVERIFY(target.isValid());
        QVERIFY(folders.flags(target.siblingAtColumn(ScanResultsModel::CheckColumn)) & Qt::ItemIsUserCheckable);
        QVERIFY(folders.setData(target.siblingAtColumn(ScanResultsModel::CheckColumn), Qt::Checked, Qt::CheckStateRole));
        QTRY_COMPARE_WITH_TIMEOUT(types.selection().quickIds, expected, kHangGuardMs);
        QCOMPARE(types.selectedFileCount(), int(expected.size()));
        for (auto it = states.cbegin(); it != states.cend(); ++it)
            QTRY_COMPARE_WITH_TIMEOUT(checkOf(folders.folderIndex(it.key())), it.value(), kHangGuardMs);

        // Unchecked again, the folder takes back all it checked.
        QVERIFY(folders.setData(target.siblingAtColumn(ScanResultsModel::CheckColumn), Qt::Unchecked, Qt::CheckStateRole));
        QTRY_VERIFY_WITH_TIMEOUT(types.selection().isEmpty(), kHangGuardMs);
        for (auto it = states.cbegin(); it != states.cend(); ++it)
            QTRY_COMPARE_WITH_TIMEOUT(checkOf(folders.folderIndex(it.key())), int(Qt::Unchecked), kHangGuardMs);
    }

    // Checks of single files and of whole types make their folders partly
    // or wholly checked; a subfolder unchecked leaves its parent partly
    // checked; and what the folder checks left in the selection is restored
    // byte for byte.
    void folderChecksMeetTheOtherChecksAndRestore()
    {
        ScanResultsModel types;
        types.setDatabase(&m_db);
        FolderResultsModel folders(&types);
        QSignalSpy counts(&types, &ScanResultsModel::countsUpdated);
        types.pollNow();
        QVERIFY(counts.wait(kHangGuardMs));
        QVERIFY(reloadFolders(folders));
        const QString thirdPath = QStringLiteral("/Notes/Beta notes/Second level/third level");
        const QModelIndex third = folders.folderIndex(thirdPath);
        QVERIFY(!fileNames(folders, third).isEmpty());

        // One file of six: its folder and every folder above it are partly checked.
        QVERIFY(folders.setData(folders.index(0, ScanResultsModel::CheckColumn, third), Qt::Checked, Qt::CheckStateRole));
        QTRY_COMPARE_WITH_TIMEOUT(checkOf(folders.folderIndex(thirdPath)), int(Qt::PartiallyChecked), kHangGuardMs);
        QCOMPARE(checkOf(folders.folderIndex(QStringLiteral("/Notes"))), int(Qt::PartiallyChecked));
        QCOMPARE(checkOf(folders.folderIndex(QStringLiteral("/Keep"))), int(Qt::Unchecked));

        // The whole type "bin" (only the six files there) checks the folder.
        const QModelIndex bin = types.typeIndex(false, QStringLiteral("bin"));
        QVERIFY(bin.isValid());
        QVERIFY(types.setData(bin, Qt::Checked, Qt::CheckStateRole));
        QTRY_COMPARE_WITH_TIMEOUT(checkOf(folders.folderIndex(thirdPath)), int(Qt::Checked), kHangGuardMs);
        QVERIFY(types.setData(bin, Qt::Unchecked, Qt::CheckStateRole));
        QTRY_COMPARE_WITH_TIMEOUT(checkOf(folders.folderIndex(thirdPath)), int(Qt::PartiallyChecked), kHangGuardMs);

        // Beta notes checked, then its "Second level" unchecked.
        const QModelIndex beta = folders.folderIndex(QStringLiteral("/Notes/Beta notes"));
        QVERIFY(folders.setData(beta.siblingAtColumn(ScanResultsModel::CheckColumn), Qt::Checked, Qt::CheckStateRole));
        QTRY_COMPARE_WITH_TIMEOUT(checkOf(folders.folderIndex(QStringLiteral("/Notes/Beta notes"))), int(Qt::Checked),
                                  kHangGuardMs);
        const QModelIndex second = folders.folderIndex(QStringLiteral("/Notes/Beta notes/Second level"));
        QVERIFY(folders.setData(second.siblingAtColumn(ScanResultsModel::CheckColumn), Qt::Unchecked, Qt::CheckStateRole));
        QTRY_COMPARE_WITH_TIMEOUT(checkOf(folders.folderIndex(QStringLiteral("/Notes/Beta notes"))),
                                  int(Qt::PartiallyChecked), kHangGuardMs);
        QTRY_COMPARE_WITH_TIMEOUT(checkOf(folders.folderIndex(thirdPath)), int(Qt::Unchecked), kHangGuardMs);

        // What is checked now: the files directly in Beta notes.
        const QHash<QString, QByteArray> hashes = manifestHashes();
        const QStringList direct = m_expected.value(QStringLiteral("/Notes/Beta notes"));
        QTRY_COMPARE_WITH_TIMEOUT(types.selectedFileCount(), int(direct.size()), kHangGuardMs);

        QTemporaryDir target;
        QVERIFY(target.isValid());
        RestoreJob::Options options;
        options.databasePath = m_db.databasePath();
        options.drivePath = kImage;
        options.chosenFolder = target.path();
        RestoreSelection selection;
        selection.quickIds = types.selection().quickIds;
        selection.quickTypes = types.selection().quickTypes;
        RestoreJob job(options, selection);
        QSignalSpy finished(&job, &RestoreJob::finished);
        job.start();
        QVERIFY(finished.wait(kHangGuardMs));
        const RestoreReport report = finished.first().first().value<RestoreReport>();
        QVERIFY2(report.allRestored(), qPrintable(report.error));
        QCOMPARE(report.items.size(), direct.size());
        for (const RestoreItem &item : report.items) {
            const QString original = ScanResultsModel::displayPath(item.location);
            QVERIFY2(original.startsWith(QLatin1String("/Notes/Beta notes/"))
                         && !original.startsWith(QLatin1String("/Notes/Beta notes/Second level/")),
                     qPrintable(original));
            QFile written(report.recoveryFolder + QLatin1Char('/') + item.outputPath);
            QVERIFY2(written.open(QIODevice::ReadOnly), qPrintable(written.fileName()));
            QCOMPARE(QCryptographicHash::hash(written.readAll(), QCryptographicHash::Sha256).toHex(), hashes.value(original));
        }
    }

    // A folder of 10,000 files: the click hands the work to the reader
    // thread and returns before a single id is read (the folder shows
    // checked at once); the ids follow, and one file unchecked in the type
    // view makes the folder partly checked.
    void aLargeFolderIsCheckedByTheReader()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        DatabaseManager db;
        QVERIFY(db.openDatabase(dir.path()));
        QList<DeletedFileMetadata> records;
        for (int i = 0; i < 10000; ++i) {
            DeletedFileMetadata file;
            file.fileName = QStringLiteral("photo %1.jpg").arg(i);
            file.extension = QStringLiteral("jpg");
            file.fullPath = QStringLiteral("/Big/roll %1/%2").arg(i % 40).arg(file.fileName);
            file.fileSize = 1000 + quint64(i);
            file.fileSystemType = QStringLiteral("FAT32");
            records << file;
        }
        DeletedFileMetadata other;
        other.fileName = QStringLiteral("elsewhere.jpg");
        other.extension = QStringLiteral("jpg");
        other.fullPath = QStringLiteral("/Other/elsewhere.jpg");
        other.fileSize = 10;
        records << other;
        QCOMPARE(db.insertDeletedFiles(records), int(records.size()));

        ScanResultsModel types;
        types.setDatabase(&db);
        FolderResultsModel folders(&types);
        QVERIFY(reloadFolders(folders));
        const QModelIndex big = folders.folderIndex(QStringLiteral("/Big"));
        QCOMPARE(folderText(big), QStringLiteral("Big (10000)"));

        QVERIFY(folders.setData(big.siblingAtColumn(ScanResultsModel::CheckColumn), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(types.selection().isEmpty());
        QCOMPARE(checkOf(big), int(Qt::Checked));
        QCOMPARE(checkOf(folders.folderIndex(QStringLiteral("/Big/roll 7"))), int(Qt::Checked));
        QCOMPARE(checkOf(folders.folderIndex(QStringLiteral("/"))), int(Qt::PartiallyChecked));

        QTRY_COMPARE_WITH_TIMEOUT(types.selectedFileCount(), 10000, kHangGuardMs);
        const qint64 one = *types.selection().quickIds.cbegin();
        types.setQuickFileChecked(one, QStringLiteral("jpg"), false);
        QTRY_COMPARE_WITH_TIMEOUT(checkOf(folders.folderIndex(QStringLiteral("/Big"))), int(Qt::PartiallyChecked),
                                  kHangGuardMs);
        QCOMPARE(types.selectedFileCount(), 9999);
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
