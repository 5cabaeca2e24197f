#include "core/ElevationHelper.h"

#include "platform/Platform.h"

#include <QCoreApplication>

bool ElevationHelper::isRunningAsAdmin()
{
    return platform::canReadBlockDevices();
}

bool ElevationHelper::relaunchAsAdmin()
{
    if (!platform::relaunchElevated())
        return false;
    QCoreApplication::exit(0);
    return true;
}
