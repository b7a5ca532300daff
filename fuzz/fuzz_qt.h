// The application object of the targets whose readers run on Qt's event loop (coroutines, queued calls):
// made once, at the first input, as neither libFuzzer's main nor the replay main makes one.
#pragma once

#include <QCoreApplication>

inline void ensureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}
