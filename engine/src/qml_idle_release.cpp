#include "quorvane_engine/qml_idle_release.h"

#include <QMetaObject>
#include <QMutex>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QSet>
#include <QTimer>
#include <QUrl>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Sees each document the engine is asked to read (on the interface thread or the type loader's) and runs the
// release on the engine's thread once reading has been quiet. A document already seen since the last release
// does not put it off.
class IdleRelease final : public QObject, public QQmlAbstractUrlInterceptor {
public:
    static constexpr const char* name = "quorvaneQmlIdleRelease";

    IdleRelease(QQmlEngine* engine, std::chrono::milliseconds quiet) : QObject(engine), _engine(engine)
    {
        setObjectName(QLatin1String(name));
        _quiet.setSingleShot(true);
        _quiet.setInterval(quiet);
        QObject::connect(&_quiet, &QTimer::timeout, this, &IdleRelease::collect);
    }

    QUrl intercept(const QUrl& url, DataType type) override
    {
        if (type != QmlFile)
            return url;
        {
            const QMutexLocker lock(&_mutex);
            if (_seen.contains(url))
                return url;
            _seen.insert(url);
        }
        QMetaObject::invokeMethod(this, [this] { _quiet.start(); }, Qt::QueuedConnection);
        return url;
    }

    int runs() const { return _runs; }

private:
    // The collector first: what it hands to the event loop for deletion (objects that only JavaScript held) goes
    // before the pages are handed back, posted after it.
    void collect()
    {
        _engine->collectGarbage();
        QMetaObject::invokeMethod(this, &IdleRelease::giveBack, Qt::QueuedConnection);
    }

    void giveBack()
    {
        {
            const QMutexLocker lock(&_mutex);
            _seen.clear();
        }
        // The documents read stay in the engine's cache. Dropping those no view uses as well (trimComponentCache)
        // left the memory with the big room open where this leaves it, and the next opening of a view that had
        // used them read them again (the settings page, 10 to 15 ms more).
#if defined(__GLIBC__)
        // Every pool's free pages, the type loader thread's among them (under a millisecond with the pools as a
        // signed-in home leaves them); a page used again later costs one fault.
        malloc_trim(0);
#endif
        ++_runs;
    }

    QQmlEngine* _engine;
    QTimer _quiet;
    QMutex _mutex;
    QSet<QUrl> _seen;
    int _runs = 0;
};

IdleRelease* releaseOf(QQmlEngine* engine)
{
    QObject* child =
        engine ? engine->findChild<QObject*>(QLatin1String(IdleRelease::name), Qt::FindDirectChildrenOnly) : nullptr;
    return dynamic_cast<IdleRelease*>(child);
}

} // namespace

namespace quorvane::engine {

void releaseUnusedQmlWhenQuiet(QQmlEngine* engine, std::chrono::milliseconds quiet)
{
    if (!engine || releaseOf(engine))
        return;
    // Owned by the engine, as its interceptor must be: the engine stops reading before its children go.
    engine->addUrlInterceptor(new IdleRelease(engine, quiet));
}

int qmlReleasesRun(QQmlEngine* engine)
{
    const IdleRelease* release = releaseOf(engine);
    return release ? release->runs() : 0;
}

} // namespace quorvane::engine
