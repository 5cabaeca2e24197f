/*
 * Builds the loader box: a frameless modal dialog fixed at 180×120, with an empty centred label
 * above a centred CircularSpinner that callers reach through spinner().
 */
#include "ui/LoaderDialog.h"

#include "ui/CircularSpinner.h"

#include <QLabel>
#include <QVBoxLayout>

LoaderDialog::LoaderDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setModal(true);
    setFixedSize(180, 120);

    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(QString(), this);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label, 0, Qt::AlignCenter);
    m_spinner = new CircularSpinner(this);
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);
}
