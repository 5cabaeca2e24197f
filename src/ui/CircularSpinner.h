#pragma once

// A ring of twelve dots, faint to full, that turns by 30 degrees every 60 ms
// while the GUI thread's event loop runs.

#include <QWidget>

class QTimer;

class CircularSpinner : public QWidget {
    Q_OBJECT
public:
    explicit CircularSpinner(QWidget *parent = nullptr);

    int angle() const { return m_angle; }
    QTimer *spinTimer() const { return m_spinTimer; }

public slots:
    // One step of the turn; the timer calls it.
    void advance();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_angle = 0;
    QTimer *m_spinTimer = nullptr;
};
