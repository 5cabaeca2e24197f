#pragma once

// Renders PDF pages in a helper process. The PDF module can loop for ever on
// a crafted file (a page tree that contains itself) or take gigabytes and
// minutes on a small one (huge compressed drawing content), and a decoder
// stuck inside a library call cannot be interrupted in a thread: only a
// process can be ended. So the bytes go to a private temporary file, the
// helper program (dataRecovery-render, installed beside the program) loads
// it and writes the page as a PNG, and a helper that takes longer than the
// time limit is killed. One render runs at a time; the caller's event loop
// keeps running meanwhile.

#include <QObject>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

class PdfPageRenderer : public QObject {
    Q_OBJECT
public:
    explicit PdfPageRenderer(QObject *parent = nullptr);
    ~PdfPageRenderer() override;

    // Keeps a private copy of the PDF for the renders that follow; false
    // when it cannot be written.
    bool setDocument(const QByteArray &data);
    // Starts rendering page `page` (from 0) at `zoom` (1.0: 72 dots per
    // inch). A render still running is ended first. Ends with finished().
    void render(int page, double zoom);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    static int timeLimitMs();
    // For tests: how long a render may take.
    static void setTimeLimitMs(int ms);
    // The helper program: beside the running program, else in its
    // libexec folder.
    static QString helperPath();

    enum class Outcome { Rendered, LoadFailed, RenderFailed, TimedOut, HelperFailed };

    // The page handed from the helper: a small header and the pixel rows
    // as they are in memory. readPixels() refuses a file whose header does
    // not match its length or asks for more than `maxBytes`.
    static bool writePixels(const QImage &image, const QString &path);
    static QImage readPixels(const QString &path, qint64 maxBytes);

signals:
    // `pageCount` is known whenever the document loaded.
    void finished(PdfPageRenderer::Outcome outcome, int pageCount, const QImage &image, const QString &detail);

private:
    void onProcessFinished(int exitCode, QProcess::ExitStatus status);
    void onTimeout();

    QTemporaryDir m_dir;
    QString m_pdfPath;
    QString m_pagePath;
    QProcess m_process;
    QTimer m_timer;
    bool m_timedOut = false;
};
