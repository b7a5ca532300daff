// The application library's entry: the engine calls it once, on the UI thread, with the process's arguments
// exactly as the host received them.
#include "app_root.h"

#if defined(_WIN32)
#define QV_APPLICATION_EXPORT __declspec(dllexport)
#else
#define QV_APPLICATION_EXPORT __attribute__((visibility("default")))
#endif

extern "C" QV_APPLICATION_EXPORT int qv_application_main(QvEngineRef engine, int argumentCount, const char* const* arguments)
{
    try {
        QStringList list;
        for (int i = 0; i < argumentCount; ++i)
            list << QString::fromUtf8(arguments[i]);
        // The root lives as long as the process: the engine may be gone by the time static objects would go.
        auto* root = new AppRoot(engine);
        (void)root->run(std::move(list));
        return 0;
    } catch (...) {
        return 1;
    }
}
