/*
 * Collects the user's result filter from three rows of controls and publishes it as a single
 * ResultsFilter. Each control leads to announce(), either at once or, for typing and spin boxes,
 * through announceLater() and a 300 ms single-shot timer. announce() rebuilds the filter with
 * filter(), updates the menu buttons' captions, and emits filterChanged() only when the filter
 * differs from the last one emitted. setFilter() raises m_setting so the many change signals it
 * causes are swallowed, then announces once. The type menu is filled by addTypes() and emptied by
 * clearTypes().
 */
#include "ui/ResultsFilterBar.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// Typing is announced once it has rested this long.
constexpr int kTypingPauseMs = 300;
// The threshold shown when "Hide files under" is first enabled.
constexpr int kDefaultSmallKiB = 16;

// At 0 the box shows "any" as its special value text. The range runs up to the largest int in KiB,
// which filter() multiplies as quint64 so it cannot overflow.
QSpinBox *sizeBox(QWidget *parent, const QString &objectName)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(objectName);
    box->setRange(0, std::numeric_limits<int>::max());
    box->setSuffix(QStringLiteral(" KiB"));
    box->setSpecialValueText(ResultsFilterBar::tr("any"));
    box->setAccelerated(true);
    return box;
}

} // namespace

ResultsFilterBar::ResultsFilterBar(QWidget *parent) : QWidget(parent)
{
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    // Three rows: the toggles that hide noise have long labels in every
    // language, so they get a row of their own.
    auto *first = new QHBoxLayout;
    auto *second = new QHBoxLayout;
    auto *third = new QHBoxLayout;
    rows->addLayout(first);
    rows->addLayout(second);
    rows->addLayout(third);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(tr("Search names (* and ? allowed)"));
    m_search->setClearButtonEnabled(true);
    first->addWidget(m_search, 1);

    first->addWidget(new QLabel(tr("Size from"), this));
    m_minSize = sizeBox(this, QStringLiteral("minSize"));
    first->addWidget(m_minSize);
    first->addWidget(new QLabel(tr("to"), this));
    m_maxSize = sizeBox(this, QStringLiteral("maxSize"));
    first->addWidget(m_maxSize);

    m_dated = new QCheckBox(tr("Dated from"), this);
    m_dated->setObjectName(QStringLiteral("dated"));
    m_dated->setToolTip(tr("Quick-scan files by their modified time, carved files by the time their content records"));
    first->addWidget(m_dated);
    // The date edits start at one month ago up to today. They stay disabled, and no date is
    // applied, until the "Dated from" box is checked.
    const QDate today = QDate::currentDate();
    m_from = new QDateEdit(today.addMonths(-1), this);
    m_to = new QDateEdit(today, this);
    for (QDateEdit *edit : {m_from, m_to}) {
        edit->setCalendarPopup(true);
        edit->setEnabled(false);
        first->addWidget(edit);
        // Only after the first edit is a "to" label placed, giving "from [date] to [date]".
        if (edit == m_from)
            first->addWidget(new QLabel(tr("to"), this));
    }
    m_from->setObjectName(QStringLiteral("dateFrom"));
    m_to->setObjectName(QStringLiteral("dateTo"));

    m_conditions = new QToolButton(this);
    m_conditions->setObjectName(QStringLiteral("conditionsButton"));
    m_conditions->setText(tr("Condition"));
    m_conditions->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_conditions);
    // Each action carries a condition flag, and filter() ORs the flags of the checked actions
    // together.
    const QPair<QString, int> conditions[] = {
        {tr("Good"), ResultsFilter::Good},         {tr("Overwritten"), ResultsFilter::Overwritten},
        {tr("Complete"), ResultsFilter::Complete}, {tr("Partial"), ResultsFilter::Partial},
        {tr("Damaged"), ResultsFilter::Damaged},   {tr("Verified"), ResultsFilter::Verified},
    };
    for (const auto &[text, condition] : conditions) {
        QAction *action = menu->addAction(text);
        action->setCheckable(true);
        m_conditionActions.append({action, condition});
        connect(action, &QAction::toggled, this, &ResultsFilterBar::announce);
    }
    m_conditions->setMenu(menu);
    second->addWidget(m_conditions);

    m_types = new QToolButton(this);
    m_types->setObjectName(QStringLiteral("typesButton"));
    m_types->setText(tr("Type"));
    m_types->setPopupMode(QToolButton::InstantPopup);
    m_types->setMenu(new QMenu(m_types));
    // The Type button stays disabled until addTypes() has added at least one extension.
    m_types->setEnabled(false);
    second->addWidget(m_types);
    // The style draws a menu button's arrow over the end of its text; room
    // on the right keeps "Condition" and "Type (2)" readable.
    for (QToolButton *button : {m_conditions, m_types})
        button->setStyleSheet(QStringLiteral("QToolButton { padding-right: 12px; }"));

    m_hideSmall = new QCheckBox(tr("Hide files under"), this);
    m_hideSmall->setObjectName(QStringLiteral("hideSmall"));
    second->addWidget(m_hideSmall);
    m_smallKiB = new QSpinBox(this);
    m_smallKiB->setObjectName(QStringLiteral("smallKiB"));
    // The lower bound of 1 keeps a checked "Hide files under" from ever meaning 0 KiB. Under 0,
    // filter() would treat the box as off.
    m_smallKiB->setRange(1, 1024 * 1024);
    m_smallKiB->setValue(kDefaultSmallKiB);
    m_smallKiB->setSuffix(QStringLiteral(" KiB"));
    m_smallKiB->setEnabled(false);
    second->addWidget(m_smallKiB);
    m_hideLinked = new QCheckBox(tr("Hide carved copies of files found by name"), this);
    m_hideLinked->setObjectName(QStringLiteral("hideLinked"));
    m_hideLinked->setToolTip(tr("A carved file that starts where a quick-scan file starts and has its size is the same file"));
    third->addWidget(m_hideLinked);
    m_hideDuplicates = new QCheckBox(tr("Hide exact duplicates"), this);
    m_hideDuplicates->setObjectName(QStringLiteral("hideDuplicates"));
    m_hideDuplicates->setToolTip(tr("Of carved files with the same content, only the first is shown"));
    third->addWidget(m_hideDuplicates);
    third->addStretch();
    second->addStretch();
    auto *clearButton = new QPushButton(tr("Clear Filter"), this);
    clearButton->setObjectName(QStringLiteral("clearFilter"));
    second->addWidget(clearButton);

    // Each restart of this single-shot timer postpones the announcement. Only the state after a
    // 300 ms pause is announced, and announce() stops the timer when something else announces
    // first.
    m_typing = new QTimer(this);
    m_typing->setSingleShot(true);
    m_typing->setInterval(kTypingPauseMs);
    connect(m_typing, &QTimer::timeout, this, &ResultsFilterBar::announce);
    connect(m_search, &QLineEdit::textChanged, this, &ResultsFilterBar::announceLater);
    // Return skips the pause and announces immediately.
    connect(m_search, &QLineEdit::returnPressed, this, &ResultsFilterBar::announce);
    // The spin boxes are accelerated, so holding an arrow would otherwise announce at every step.
    // Going through the timer announces only once the value rests.
    for (QSpinBox *box : {m_minSize, m_maxSize, m_smallKiB})
        connect(box, &QSpinBox::valueChanged, this, &ResultsFilterBar::announceLater);
    for (QDateEdit *edit : {m_from, m_to})
        connect(edit, &QDateEdit::dateChanged, this, &ResultsFilterBar::announce);
    // The date edits follow the check box. While m_setting is raised, the announce() call in this
    // lambda returns at once, but the edits are still enabled or disabled.
    connect(m_dated, &QCheckBox::toggled, this, [this](bool on) {
        m_from->setEnabled(on);
        m_to->setEnabled(on);
        announce();
    });
    connect(m_hideSmall, &QCheckBox::toggled, this, [this](bool on) {
        m_smallKiB->setEnabled(on);
        announce();
    });
    for (QCheckBox *box : {m_hideLinked, m_hideDuplicates})
        connect(box, &QCheckBox::toggled, this, &ResultsFilterBar::announce);
    connect(clearButton, &QPushButton::clicked, this, &ResultsFilterBar::clear);
}

ResultsFilter ResultsFilterBar::filter() const
{
    ResultsFilter f;
    f.name = m_search->text().trimmed();
    // The boxes hold KiB, and the filter holds bytes. For example, 2147483647 KiB × 1024 gives
    // 2199023254528 bytes, which only fits because of the quint64 cast. A box at "any" gives 0.
    f.minSize = quint64(m_minSize->value()) * 1024;
    f.maxSize = quint64(m_maxSize->value()) * 1024;
    // With the box unchecked, from and to stay as a default ResultsFilter has them.
    if (m_dated->isChecked()) {
        // Whole days in the user's time zone.
        f.from = m_from->date().startOfDay();
        f.to = m_to->date().endOfDay();
    }
    for (const auto &[action, condition] : m_conditionActions) {
        if (action->isChecked())
            f.conditions |= condition;
    }
    for (auto it = m_typeActions.cbegin(); it != m_typeActions.cend(); ++it) {
        if (it.value()->isChecked())
            f.types.insert(it.key());
    }
    // An unchecked "Hide files under" gives 0, whatever value the spin box still shows.
    f.hideUnderKiB = m_hideSmall->isChecked() ? m_smallKiB->value() : 0;
    f.hideLinkedCopies = m_hideLinked->isChecked();
    f.hideDuplicates = m_hideDuplicates->isChecked();
    return f;
}

void ResultsFilterBar::setFilter(const ResultsFilter &f)
{
    // Every setter below fires change signals. m_setting makes announce() and announceLater()
    // ignore them until the single announce() at the end.
    m_setting = true;
    m_search->setText(f.name);
    // Bytes become whole KiB by truncation and are clamped to int. For example, 5000 bytes shows
    // as 4 KiB.
    m_minSize->setValue(int(qMin<quint64>(f.minSize / 1024, quint64(std::numeric_limits<int>::max()))));
    m_maxSize->setValue(int(qMin<quint64>(f.maxSize / 1024, quint64(std::numeric_limits<int>::max()))));
    // Either bound being valid turns dating on. A missing bound leaves its date edit at whatever
    // it showed before.
    m_dated->setChecked(f.from.isValid() || f.to.isValid());
    if (f.from.isValid())
        m_from->setDate(f.from.toLocalTime().date());
    if (f.to.isValid())
        m_to->setDate(f.to.toLocalTime().date());
    for (const auto &[action, condition] : std::as_const(m_conditionActions))
        action->setChecked(f.conditions & condition);
    // A type the menu does not offer yet is offered under its extension.
    QMap<QString, QString> missing;
    // A wanted type is looked up by its lower-case extension. If it is missing, it is added with
    // its upper-case extension as the description, e.g. "jpg" appears as "JPG (.jpg)".
    for (const QString &type : f.types) {
        if (!m_typeActions.contains(type.toLower()))
            missing.insert(type.toLower(), type.toUpper());
    }
    addTypes(missing);
    for (auto it = m_typeActions.cbegin(); it != m_typeActions.cend(); ++it)
        it.value()->setChecked(f.types.contains(it.key()));
    // A threshold of 0 unchecks the box and leaves the spin box at its last value.
    m_hideSmall->setChecked(f.hideUnderKiB > 0);
    if (f.hideUnderKiB > 0)
        m_smallKiB->setValue(f.hideUnderKiB);
    m_hideLinked->setChecked(f.hideLinkedCopies);
    m_hideDuplicates->setChecked(f.hideDuplicates);
    m_setting = false;
    // This runs after m_setting is cleared. It still emits nothing if the resulting filter equals
    // the last one announced.
    announce();
}

// Keys are lower-cased so the map holds one action per extension. Empty extensions and ones
// already present are skipped, which keeps existing actions and their check state.
void ResultsFilterBar::addTypes(const QMap<QString, QString> &types)
{
    bool added = false;
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        const QString extension = it.key().toLower();
        if (extension.isEmpty() || m_typeActions.contains(extension))
            continue;
        // The action's parent is the menu, and clearTypes() deletes the actions explicitly.
        auto *action = new QAction(QStringLiteral("%1 (.%2)").arg(it.value(), extension), m_types->menu());
        action->setCheckable(true);
        action->setData(extension);
        connect(action, &QAction::toggled, this, &ResultsFilterBar::announce);
        m_typeActions.insert(extension, action);
        added = true;
    }
    if (!added)
        return;
    // The menu in the order of the descriptions.
    QList<QAction *> actions = m_typeActions.values();
    std::sort(actions.begin(), actions.end(),
              [](const QAction *a, const QAction *b) { return QString::localeAwareCompare(a->text(), b->text()) < 0; });
    QMenu *menu = m_types->menu();
    for (QAction *action : std::as_const(actions))
        menu->removeAction(action);
    menu->addActions(actions);
    m_types->setEnabled(true);
}

void ResultsFilterBar::clearTypes()
{
    // This is read before the actions are deleted, because filter() takes the types from them.
    // Announcing only when a type was checked avoids a needless emission when the filter cannot
    // change.
    const bool chosen = !filter().types.isEmpty();
    qDeleteAll(m_typeActions);
    m_typeActions.clear();
    m_types->setEnabled(false);
    m_types->setText(tr("Type"));
    if (chosen)
        announce();
}

void ResultsFilterBar::clear()
{
    // A default ResultsFilter goes through setFilter(), so every control is reset and the result
    // is announced once.
    setFilter(ResultsFilter());
}

void ResultsFilterBar::announceLater()
{
    if (!m_setting)
        m_typing->start();
}

void ResultsFilterBar::announce()
{
    // Captions are refreshed on every call, even when no signal follows, so "Condition (2)" and
    // "Type (1)" always match the checked items.
    if (m_setting)
        return;
    m_typing->stop();
    const ResultsFilter f = filter();
    int chosen = 0;
    for (const auto &pair : std::as_const(m_conditionActions))
        chosen += pair.first->isChecked();
    m_conditions->setText(chosen > 0 ? tr("Condition (%1)").arg(chosen) : tr("Condition"));
    m_types->setText(f.types.isEmpty() ? tr("Type") : tr("Type (%1)").arg(f.types.size()));
    // filterChanged() is emitted only for a filter that differs from the last one emitted. A
    // change that returns to the previous state therefore causes no new query.
    if (f == m_announced)
        return;
    m_announced = f;
    emit filterChanged(f);
}
