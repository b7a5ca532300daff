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
// does not put it off: views made again from documents the cache holds (a room's cards, a page shown again)
// read nothing new.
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
    // The collector first: objects it frees may be the last instances of a document. What it hands to the event
    // loop for deletion goes before the trim, posted after it.
    void collect()
    {
        _engine->collectGarbage();
        QMetaObject::invokeMethod(this, &IdleRelease::trim, Qt::QueuedConnection);
    }

    void trim()
    {
        {
            // A document read from here on may be one the trim drops: seen again, it puts the next release off.
            const QMutexLocker lock(&_mutex);
            _seen.clear();
        }
        _engine->trimComponentCache();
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
