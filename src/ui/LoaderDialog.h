#pragma once

// A small frameless modal box with a spinner, shown while the application
// stops a scan or reads a file for preview. The caller shows it, lets events
// run once so it is drawn, and closes it when its work is done.

#include <QDialog>

class CircularSpinner;
class QLabel;

class LoaderDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoaderDialog(QWidget *parent = nullptr);

    CircularSpinner *spinner() const { return m_spinner; }

private:
    QLabel *m_label = nullptr;
    CircularSpinner *m_spinner = nullptr;
};
