// The type descriptions ("JPEG Images", "PDF Documents", ...) as a user of a
// translated window reads them: the type rows, the Type column of both views
// and the filter bar's Type menu follow the language, while the description
// the scan database stores (and the command-line front end prints) stays
// English.

#include "database/DatabaseManager.h"
#include "ui/FileExplorerWidget.h"
#include "ui/FolderResultsModel.h"
#include "ui/ResultsFilterBar.h"
#include "ui/ScanResultsModel.h"

#include <QCoreApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

namespace {

// Seeds one temporary scan database with four quick-scan files and one carved PDF. Then, for each
// locale row, it installs that translator and builds a results browser over the shared database.
// It compares the type rows, one file's Type column, the Type menu and the folder view's Type
// column with the expected texts. Every wait uses one shared timeout, so a stalled load fails the
// test instead of hanging it. Because the database is filled once, its stored English descriptions
// are rechecked after every translated run.
constexpr int kHangGuardMs = 60000;

QString typeRowText(ScanResultsModel &model, bool deep, const QString &extension)
{
    // Reads the Name column of the type row, which carries the file count in parentheses: the two
    // jpg files give "JPEG Images (2)".
    return model.typeIndex(deep, extension).siblingAtColumn(ScanResultsModel::NameColumn).data().toString();
}

// The Type column of the first file row of a type, after its first page.
QString typeColumnOfFirstFile(ScanResultsModel &model, bool deep, const QString &extension)
{
    const QModelIndex type = model.typeIndex(deep, extension);
    // File rows under a type load lazily; without fetching a page, row 0 would not exist and the
    // returned text would be empty.
    if (model.canFetchMore(type)) {
        // The spy must exist before fetchMore so it records the pageLoaded signal the fetch
        // triggers.
        QSignalSpy page(&model, &ScanResultsModel::pageLoaded);
        model.fetchMore(type);
        // QVERIFY only works in void functions, so a timeout is reported as a text no expected
        // value matches, and the caller's QCOMPARE fails on it.
        if (!page.wait(kHangGuardMs))
            return QStringLiteral("<no page>");
    }
    return model.index(0, ScanResultsModel::TypeColumn, type).data().toString();
}

} // namespace

class TestTypeDescriptions : public QObject {
    Q_OBJECT
private:
    // Holds the database files for the whole run; QTemporaryDir deletes the directory when the
    // test object is destroyed.
    QTemporaryDir m_dir;
    // Opened and filled once in initTestCase, then shared by every data row of the test.
    DatabaseManager m_db;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_db.openDatabase(m_dir.path()));
        QList<DeletedFileMetadata> quick;
        for (const char *name : {"a.jpg", "b.jpg", "notes.txt", "data.xyz"}) {
            DeletedFileMetadata file;
            file.fileName = QLatin1String(name);
            // section('.', -1) keeps the text after the last dot, so "notes.txt" gives "txt";
            // "xyz" is expected to get the generic "XYZ Files" form.
            file.extension = file.fileName.section(QLatin1Char('.'), -1);
            file.fullPath = QStringLiteral("/Docs/") + file.fileName;
            file.fileSize = 100;
            quick << file;
        }
        // Inserting the four names must report four rows stored.
        QCOMPARE(m_db.insertDeletedFiles(quick), int(quick.size()));
        // The carved file feeds the deep-scan side; its type row is expected by extension ("PDF
        // Documents"), not by its own description "PDF_001".
        ScannedFile carved;
        carved.description = QStringLiteral("PDF_001");
        carved.extension = QStringLiteral("pdf");
        carved.sectorNumber = 64;
        carved.size = 2048;
        carved.sectorSize = 512;
        QVERIFY(m_db.insertScannedFile(carved));
    }

    void textsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("jpegRow");  // quick type row
        QTest::addColumn<QString>("pdfRow");   // deep type row
        QTest::addColumn<QString>("otherRow"); // an extension outside the table
        QTest::addColumn<QString>("textType"); // Type column of a file row
        QTest::addColumn<QStringList>("menu"); // the filter bar's Type menu
        // An empty locale loads no translator, so this row checks the untranslated texts.
        QTest::newRow("English") << QString() << "JPEG Images (2)" << "PDF Documents (1)" << "XYZ Files (1)"
                                 << "Text Files"
                                 << QStringList{"JPEG Images (.jpg)", "PDF Documents (.pdf)", "Text Files (.txt)",
                                                "XYZ Files (.xyz)"};
        QTest::newRow("German") << "de_DE" << "JPEG-Bilder (2)" << "PDF-Dokumente (1)" << "XYZ-Dateien (1)"
                                << "Textdateien"
                                << QStringList{"JPEG-Bilder (.jpg)", "PDF-Dokumente (.pdf)", "Textdateien (.txt)",
                                               "XYZ-Dateien (.xyz)"};
        QTest::newRow("French") << "fr_FR" << "Images JPEG (2)" << "Documents PDF (1)" << "Fichiers XYZ (1)"
                                << "Fichiers texte"
                                << QStringList{"Documents PDF (.pdf)", "Fichiers XYZ (.xyz)", "Fichiers texte (.txt)",
                                               "Images JPEG (.jpg)"};
        QTest::newRow("Spanish") << "es_ES" << "Imágenes JPEG (2)" << "Documentos PDF (1)" << "Archivos XYZ (1)"
                                 << "Archivos de texto"
                                 << QStringList{"Archivos XYZ (.xyz)", "Archivos de texto (.txt)", "Documentos PDF (.pdf)",
                                                "Imágenes JPEG (.jpg)"};
    }
    void textsFollowTheLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, jpegRow);
        QFETCH(QString, pdfRow);
        QFETCH(QString, otherRow);
        QFETCH(QString, textType);
        QFETCH(QStringList, menu);

        // As the program does: the language is installed before the scan
        // window (and with it the results browser) is made.
        QTranslator translator;
        if (!locale.isEmpty()) {
            // QTranslator::load appends ".qm" when needed, so "de_DE" looks for
            // dataRecovery_de_DE.qm under translations next to the test binary.
            QVERIFY(translator.load(QCoreApplication::applicationDirPath() + QStringLiteral("/translations/dataRecovery_")
                                    + locale));
            QVERIFY(QCoreApplication::installTranslator(&translator));
        }
        // Runs on every exit, including a failed QVERIFY, so the next row never inherits this
        // language; removing a translator that was never installed just returns false.
        const auto removeTranslator = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });

        FileExplorerWidget browser;
        browser.setDatabaseManager(&m_db);
        browser.resize(1100, 700);
        browser.show();
        browser.finishScanDisplay();
        ScanResultsModel *model = browser.model();
        // Type rows arrive asynchronously after finishScanDisplay, so this polls until the deep
        // pdf row exists.
        QTRY_VERIFY_WITH_TIMEOUT(model->typeIndex(true, QStringLiteral("pdf")).isValid(), kHangGuardMs);

        QCOMPARE(typeRowText(*model, false, QStringLiteral("jpg")), jpegRow);
        QCOMPARE(typeRowText(*model, true, QStringLiteral("pdf")), pdfRow);
        QCOMPARE(typeRowText(*model, false, QStringLiteral("xyz")), otherRow);
        QCOMPARE(typeColumnOfFirstFile(*model, false, QStringLiteral("txt")), textType);

        auto *types = browser.filterBar()->findChild<QToolButton *>(QStringLiteral("typesButton"));
        QVERIFY(types);
        // The menu fills asynchronously; this waits until it holds as many entries as expected,
        // four here.
        QTRY_COMPARE_WITH_TIMEOUT(types->menu()->actions().size(), int(menu.size()), kHangGuardMs);
        QStringList offered;
        for (const QAction *action : types->menu()->actions())
            offered << action->text();
        // Both lists are sorted because menu order follows the translated text, as the French and
        // Spanish rows show.
        offered.sort();
        menu.sort();
        QCOMPARE(offered, menu);

        // The folder view's Type column.
        QSignalSpy loaded(browser.folderModel(), &FolderResultsModel::foldersLoaded);
        browser.showView(1);
        QVERIFY(loaded.wait(kHangGuardMs));
        FolderResultsModel *folders = browser.folderModel();
        const QModelIndex docs = folders->folderIndex(QStringLiteral("/Docs"));
        QVERIFY(docs.isValid());
        if (folders->canFetchMore(docs)) {
            QSignalSpy page(folders, &FolderResultsModel::pageLoaded);
            folders->fetchMore(docs);
            QVERIFY(page.wait(kHangGuardMs));
        }
        QString shownForText;
        // The row is found by name because the test does not fix the order of files inside the
        // folder.
        for (int row = 0; row < folders->rowCount(docs); ++row) {
            const QModelIndex name = folders->index(row, ScanResultsModel::NameColumn, docs);
            if (name.data().toString() == QLatin1String("notes.txt"))
                shownForText = name.siblingAtColumn(ScanResultsModel::TypeColumn).data().toString();
        }
        QCOMPARE(shownForText, textType);

        // What the database stores and the front end prints stays English.
        QCOMPARE(m_db.getFileTypeDescription(QStringLiteral("txt")), QStringLiteral("Text Files"));
        // An extension without its own description is stored in the generic English form,
        // uppercased extension plus "Files".
        QCOMPARE(m_db.getFileTypeDescription(QStringLiteral("xyz")), QStringLiteral("XYZ Files"));
        QStringList stored;
        for (const DatabaseManager::FileTypeCount &count : m_db.getDeletedFileTypeCounts())
            stored << count.description;
        stored.sort();
        // Only deleted-file types are counted, grouped by type. So the two jpgs give one "JPEG
        // Images" entry, and the carved PDF does not appear.
        QCOMPARE(stored, (QStringList{"JPEG Images", "Text Files", "XYZ Files"}));
    }
};

QTEST_MAIN(TestTypeDescriptions)
#include "tst_typedescriptions.moc"
