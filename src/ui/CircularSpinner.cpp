/*
 * A ring of dots turned one dot-step per timer tick: the constructor starts the timer, advance()
 * moves the angle and repaints, and paintEvent() draws from it.
 */
#include "ui/CircularSpinner.h"

#include <QPainter>
#include <QTimer>

CircularSpinner::CircularSpinner(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(62, 62);
    m_spinTimer = new QTimer(this);
    connect(m_spinTimer, &QTimer::timeout, this, &CircularSpinner::advance);
    m_spinTimer->start(60);
}

void CircularSpinner::advance()
{
    // One dot's spacing, so the angle cycles through twelve values: 330 + 30 wraps to 0.
    m_angle = (m_angle + 30) % 360;
    update();
}

void CircularSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(width() / 2, height() / 2);
    painter.rotate(m_angle);
    const int r = width() / 2;
    painter.setPen(Qt::NoPen);
    for (int i = 1; i <= 12; ++i) {
        QColor dot(Qt::gray);
        dot.setAlphaF(0.2f + 0.8f * float(i) / 12.0f);
        painter.setBrush(dot);
        painter.drawEllipse(QRect(r - 8, -4, 8, 8));
        painter.rotate(30);
    }
}
