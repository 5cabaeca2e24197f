#pragma once

// The rights check at start-up. Raw scanning needs read access to the
// machine's block devices; without it the program explains this and starts
// itself again with those rights.

#include <QObject>

class ElevationHelper : public QObject {
    Q_OBJECT
public:
    static bool isRunningAsAdmin();
    static bool relaunchAsAdmin();
};
