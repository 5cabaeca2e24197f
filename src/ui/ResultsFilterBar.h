#pragma once

// The bar above the results that narrows them: a search field for names (a
// part of the name, or a pattern with * and ?), a size range, a range of the
// files' dates, a menu of the file types found, a menu of conditions and the
// three toggles that hide noise.
// It only collects what the user sets: every change (typing settles for a
// moment first) ends in filterChanged() with the whole filter, which the
// results model hands to its reader.

#include "database/ResultsFilter.h"

#include <QMap>
#include <QWidget>

class QAction;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QSpinBox;
class QTimer;
class QToolButton;

class ResultsFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit ResultsFilterBar(QWidget *parent = nullptr);

    ResultsFilter filter() const;
    // Sets every control from `filter` and announces it.
    void setFilter(const ResultsFilter &filter);
    // The types the type menu offers (extension → description); types it
    // has already are kept, so a filter that hides a type keeps it choosable.
    void addTypes(const QMap<QString, QString> &types);
    // A new scan: the menu starts empty.
    void clearTypes();

public slots:
    void clear();

signals:
    void filterChanged(const ResultsFilter &filter);

private:
    void announce();
    void announceLater();

    QLineEdit *m_search = nullptr;
    QSpinBox *m_minSize = nullptr;
    QSpinBox *m_maxSize = nullptr;
    QCheckBox *m_dated = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QToolButton *m_conditions = nullptr;
    QToolButton *m_types = nullptr;
    QMap<QString, QAction *> m_typeActions; // by lower-case extension
    QList<QPair<QAction *, int>> m_conditionActions;
    QCheckBox *m_hideSmall = nullptr;
    QSpinBox *m_smallKiB = nullptr;
    QCheckBox *m_hideLinked = nullptr;
    QCheckBox *m_hideDuplicates = nullptr;
    QTimer *m_typing = nullptr;
    ResultsFilter m_announced;
    bool m_setting = false;
};
