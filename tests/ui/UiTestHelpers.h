#pragma once

// Shared pieces of the widget tests: a recorder for the URLs the program
// hands to the desktop, and an answerer for modal message boxes.

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

// Takes over what QDesktopServices::openUrl would hand to a browser or mail
// program, so tests see every URL and nothing leaves the machine.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder()
    {
        for (const char *scheme : {"http", "https", "mailto", "file", "ftp", "javascript"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    ~UrlRecorder() override
    {
        for (const char *scheme : {"http", "https", "mailto", "file", "ftp", "javascript"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// Answers each modal message box that appears (other than those whose text is
// in `passOver`) with `answer`, and keeps what it saw.
class BoxAnswerer : public QObject {
    Q_OBJECT
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer, QStringList passOver = {})
        : m_answer(answer), m_passOver(std::move(passOver))
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::poll);
        m_timer.start(20);
    }
    struct Seen {
        QString title;
        QString text;
        Qt::TextFormat format = Qt::AutoText;
    };
    QList<Seen> seen;
    QList<QString> passedOver;

private slots:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (m_passOver.contains(box->text())) {
            if (!passedOver.contains(box->text()))
                passedOver.append(box->text());
            return;
        }
        if (m_last == box)
            return;
        m_last = box;
        seen.append({box->windowTitle(), box->text(), box->textFormat()});
        QAbstractButton *button = box->button(m_answer);
        if (!button)
            button = box->buttons().isEmpty() ? nullptr : box->buttons().first();
        if (button)
            button->click();
        else
            box->close();
    }

private:
    QMessageBox::StandardButton m_answer;
    QStringList m_passOver;
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
};
