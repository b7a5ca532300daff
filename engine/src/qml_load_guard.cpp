#include "quorvane_engine/qml_load_guard.h"

#include <QDir>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcQmlLoadGuard, "quorvane.engine.loading", QtWarningMsg)

// A reply that fails at once, without any connection.
class RefusedReply final : public QNetworkReply {
public:
    RefusedReply(const QNetworkRequest& request, QNetworkAccessManager::Operation operation, QObject* parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        setOpenMode(QIODevice::ReadOnly);
        setError(QNetworkReply::ContentAccessDenied, QStringLiteral("QML loads no network address"));
        // Reported from the event loop, as a real reply would, so that callers have connected.
        QTimer::singleShot(0, this, [this] {
            emit errorOccurred(QNetworkReply::ContentAccessDenied);
            setFinished(true);
            emit finished();
        });
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

// The manager QML uses for everything it would fetch itself: it fetches nothing.
class RefusingAccessManager final : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice*) override
    {
        qCWarning(lcQmlLoadGuard) << "refused a network address asked by QML:" << request.url().scheme();
        return new RefusedReply(request, operation, this);
    }
};

class RefusingAccessManagerFactory final : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager* create(QObject* parent) override { return new RefusingAccessManager(parent); }
};

// QML code (components, qmldir, scripts) comes only from the resources or the engine's import paths;
// other addresses QML resolves may be resources, image providers, data or the application's local files.
class LoadInterceptor final : public QQmlAbstractUrlInterceptor {
public:
    explicit LoadInterceptor(QQmlEngine* engine) : _engine(engine) {}

    QUrl intercept(const QUrl& url, DataType type) override
    {
        const QString scheme = url.scheme().toLower();
        if (scheme.isEmpty() || scheme == QLatin1String("qrc") || scheme == QLatin1String("data"))
            return url;
        if (type == UrlString) {
            if (scheme == QLatin1String("image") || scheme == QLatin1String("file"))
                return url;
        } else if (scheme == QLatin1String("file") && onImportPath(url.toLocalFile())) {
            return url;
        }
        qCWarning(lcQmlLoadGuard) << "refused an address asked by QML:" << scheme;
        return QUrl(QStringLiteral("qrc:/quorvane-refused"));
    }

private:
    bool onImportPath(const QString& file) const
    {
        const QString path = QDir::cleanPath(file);
        QStringList roots = _engine->importPathList();
        roots << QLibraryInfo::path(QLibraryInfo::QmlImportsPath);
        for (const QString& root : std::as_const(roots)) {
            if (root.startsWith(QLatin1String("qrc:")) || root.startsWith(QLatin1Char(':')))
                continue;
            const QString folder = QDir::cleanPath(root) + QLatin1Char('/');
            if (path.startsWith(folder))
                return true;
        }
        return false;
    }

    QQmlEngine* _engine;
};

// Keeps the interceptor as long as the engine it serves.
class InterceptorOwner final : public QObject {
public:
    static constexpr const char* name = "quorvaneQmlLoadGuard";
    explicit InterceptorOwner(QQmlEngine* engine) : QObject(engine), _interceptor(engine)
    {
        setObjectName(QLatin1String(name));
    }
    LoadInterceptor* interceptor() { return &_interceptor; }

private:
    LoadInterceptor _interceptor;
};

} // namespace

namespace quorvane::engine {

void guardQmlLoading(QQmlEngine* engine)
{
    if (!engine)
        return;
    if (engine->findChild<QObject*>(QLatin1String(InterceptorOwner::name), Qt::FindDirectChildrenOnly))
        return;
    // One factory for every engine: it holds nothing.
    static RefusingAccessManagerFactory factory;
    engine->setNetworkAccessManagerFactory(&factory);
    engine->addUrlInterceptor((new InterceptorOwner(engine))->interceptor());
}

} // namespace quorvane::engine
