#pragma once

// What the user narrows the results to: a name (a part of it, or a pattern
// with * and ?), a size range, a date range, types, conditions, and three
// ways to hide noise (small files, carved copies of files the quick scan
// found by name, carved files whose bytes another carved file has already).
// The filter becomes the WHERE terms of the statements that count and page
// the scan tables, so a million rows are narrowed by SQLite, not in memory.
// Every value the user typed is bound as a parameter; the name's LIKE
// specials are escaped, so a "%" or "_" in a name matches only itself.

#include <QDateTime>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QVariantMap>

struct ResultsFilter {
    // Conditions a row can have; a filter with some of them set shows the
    // rows that have at least one. Quick records are Good or Overwritten,
    // carved files Complete, Partial or Damaged; both can be Verified.
    enum Condition {
        Good = 0x01,
        Overwritten = 0x02,
        Complete = 0x04,
        Partial = 0x08,
        Damaged = 0x10,
        Verified = 0x20,
    };

    QString name;
    quint64 minSize = 0; // bytes; 0: no lower bound
    quint64 maxSize = 0; // bytes; 0: no upper bound
    // Modified time of quick records, the content's own time of carved
    // files; an invalid end is open. Rows without a time fail a date range.
    QDateTime from, to;
    QSet<QString> types; // lower-case extensions; empty: every type
    int conditions = 0;
    int hideUnderKiB = 0;
    bool hideLinkedCopies = false;
    bool hideDuplicates = false;

    bool isEmpty() const;
    bool operator==(const ResultsFilter &other) const;
    bool operator!=(const ResultsFilter &other) const { return !(*this == other); }

    // Terms to append to a statement over deleted_files (or scanned_files)
    // that already has a WHERE: " AND ..." or empty. The names of the
    // bindings start with ":f_". `linkTable` names a table of the quick
    // records' first disk bytes and sizes (firstByte, fileSize); without
    // one no carved copy is hidden.
    struct Sql {
        QString terms;
        QVariantMap bindings;
    };
    Sql quickTerms() const;
    Sql carvedTerms(const QString &linkTable = QString()) const;

    // The LIKE pattern (with '\' as its escape) for a typed name: a text
    // with * or ? is a pattern over the whole name, any other text a part.
    static QString likePattern(const QString &name);
    // How times are bound: as the scan database stores them (ISO-8601, UTC).
    static QString timeText(const QDateTime &time);
};

Q_DECLARE_METATYPE(ResultsFilter)
