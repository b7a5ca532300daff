/*
 * Prepares what a game card displays: picture addresses, elapsed time and the icon read through a
 * loader. An input change on the icon object leads through scheduleLoad, load and the coroutine
 * run, which checks the bytes and stores them under an id. The address built from that id brings
 * QML back to requestImage, which decodes them. The store is shared by the whole process and
 * guarded by a mutex, and each icon object must release the id it holds.
 */
#include "ui/profile/game_activity_card.h"

#include "core/detached_task.h"
#include "services/media/media_image_provider.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QQmlEngine>
#include <QTimer>
#include <QUrl>

namespace qv::profile {

namespace {

// Pads to at least two digits and never cuts: 5 gives "05", 123 stays "123".
QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString source(const std::optional<QString>& address)
{
    return address ? qvOutsideImageSource(*address).toString() : QString();
}

} // namespace

QString gameActivityElapsed(qint64 seconds)
{
    // A start time ahead of the clock gives a negative count, which would otherwise show minus
    // signs in both parts.
    seconds = std::max<qint64>(0, seconds);
    const qint64 hours = seconds / 3600;
    // Evaluated from left to right: 3725 s leaves 125 s past the hour, so 2 minutes, shown as "1 h
    // 02 min". Below an hour, 754 s gives "12:34".
    const QString minutes = twoDigits(seconds % 3600 / 60);
    if (hours >= 1)
        return QString::number(hours) + QStringLiteral(" h ") + minutes + QStringLiteral(" min");
    return minutes + QLatin1Char(':') + twoDigits(seconds % 60);
}

QVariantMap gameActivityCardPictures(const std::optional<GameActivityArtwork>& artwork, const QString& catalogueSite)
{
    // Every key is present from the start, so a view reads an empty string rather than an
    // undefined value when there is no artwork.
    QVariantMap out{{QStringLiteral("banner"), QString()},
                    {QStringLiteral("bannerFallback"), QString()},
                    {QStringLiteral("icon"), QString()},
                    {QStringLiteral("cataloguePage"), QString()},
                    {QStringLiteral("provider"), QString()}};
    if (!artwork)
        return out;
    out[QStringLiteral("provider")] = artwork->provider();
    out[QStringLiteral("icon")] = source(artwork->iconUrl());
    out[QStringLiteral("banner")] = source(artwork->bannerUrl());
    // A fallback equal to the banner would only fail the same way a second time.
    if (artwork->bannerFallbackUrl() && artwork->bannerFallbackUrl() != artwork->bannerUrl())
        out[QStringLiteral("bannerFallback")] = source(artwork->bannerFallbackUrl());
    if (artwork->provider() == u"steamgriddb" && artwork->gameId())
        out[QStringLiteral("cataloguePage")] = catalogueSite + QStringLiteral("/game/") + QString::number(*artwork->gameId());
    return out;
}

GameActivityCards::GameActivityCards(qv::Clock& clock, QString catalogueSite, QObject* parent)
    : QObject(parent), _clock(clock), _catalogueSite(std::move(catalogueSite))
{
}

GameActivityCards* GameActivityCards::create(QQmlEngine*, QJSEngine*)
{
    // The QML engine takes ownership of the singleton returned here. The clock is held by
    // reference and must outlive it.
    return new GameActivityCards(qv::Clock::system(), QStringLiteral(QUORVANE_ARTWORK_CATALOGUE_SITE));
}

QVariantMap GameActivityCards::pictures(const QString& artworkJson) const
{
    std::optional<GameActivityArtwork> artwork;
    // Parsing runs without exceptions: malformed text becomes a discarded value, which is left to
    // tryFromJson to judge.
    if (!artworkJson.isEmpty())
        artwork = GameActivityArtwork::tryFromJson(qv::Json::parse(artworkJson.toStdString(), nullptr, false));
    return gameActivityCardPictures(artwork, _catalogueSite);
}

QString GameActivityCards::elapsed(const QDateTime& startedAt) const
{
    if (!startedAt.isValid())
        return {};
    return gameActivityElapsed(startedAt.secsTo(_clock.nowUtc()));
}

void GameActivityCards::openPage(const QString& address) const
{
    const QUrl page(address, QUrl::StrictMode);
    if (page.isValid() && page.scheme() == u"https")
        QDesktopServices::openUrl(page);
}

// The callable is taken by value so that it stays in this coroutine's frame: a lambda that is
// itself a coroutine needs its captures alive until its task has ended.
QCoro::Task<std::optional<QByteArray>> readGameActivityIcon(GameActivityIconRead read)
{
    std::optional<QByteArray> bytes;
    // Covers the call as well as the wait, since a read may throw before it returns a task.
    try {
        if (!read)
            co_return std::nullopt;
        QCoro::Task<std::optional<QByteArray>> reading = read();
        bytes = co_await std::move(reading);
    } catch (...) {
        co_return std::nullopt;
    }
    // The limit itself is still accepted: 1048576 bytes pass, 1048577 do not.
    if (!bytes || bytes->isEmpty() || bytes->size() > gameActivityIconLimit)
        co_return std::nullopt;
    co_return bytes;
}

namespace {

// The icons the cards show; the provider may be asked from the engine's image threads.
struct KeptIcons
{
    // Guards both the map and the counter.
    QMutex mutex;
    QHash<QString, QByteArray> bytes;
    // Incremented before use, so the first id is "1" and an empty string can mean "nothing kept"
    // in the card icon.
    quint64 next = 0;
};

KeptIcons& keptIcons()
{
    static KeptIcons kept;
    return kept;
}

} // namespace

GameActivityIconProvider::GameActivityIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage GameActivityIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    QByteArray bytes;
    {
        // The lock covers only the lookup. The copy shares the data and keeps it alive, so a
        // release during decoding does no harm and slow decoding holds up no other thread. An
        // unknown id gives empty bytes, hence a null image.
        KeptIcons& kept = keptIcons();
        const QMutexLocker lock(&kept.mutex);
        bytes = kept.bytes.value(id);
    }
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    // Scales while decoding and keeps the proportions: a 256x128 icon asked at 64x64 comes out as
    // 64x32. A request with a zero side is decoded at full size.
    if (requestedSize.isValid() && !requestedSize.isEmpty() && reader.size().isValid())
        reader.setScaledSize(reader.size().scaled(requestedSize, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (size)
        *size = image.size();
    return image;
}

void GameActivityIconProvider::install(QQmlEngine* engine)
{
    // The engine owns the provider once added. The check lets every finished read call this
    // without replacing the provider in use.
    if (engine && !engine->imageProvider(providerId))
        engine->addImageProvider(providerId, new GameActivityIconProvider);
}

// Each call gives a new id, even for equal bytes, so an address never comes to stand for another
// picture in QML's image cache. The caller must release the id.
QString GameActivityIconProvider::keep(const QByteArray& bytes)
{
    KeptIcons& kept = keptIcons();
    const QMutexLocker lock(&kept.mutex);
    const QString id = QString::number(++kept.next);
    kept.bytes.insert(id, bytes);
    return id;
}

void GameActivityIconProvider::release(const QString& id)
{
    KeptIcons& kept = keptIcons();
    const QMutexLocker lock(&kept.mutex);
    kept.bytes.remove(id);
}

GameActivityCardIcon::GameActivityCardIcon(QObject* parent) : QObject(parent) {}

GameActivityCardIcon::~GameActivityCardIcon()
{
    // The store outlives this object and would keep the bytes until the process ends. A read still
    // running finds its guarded pointer null and stops.
    if (!_kept.isEmpty())
        GameActivityIconProvider::release(_kept);
}

void GameActivityCardIcon::setLoader(QObject* loader)
{
    // An object of another type becomes null and counts as no loader.
    auto* given = qobject_cast<GameActivityIconLoader*>(loader);
    if (_loader == given)
        return;
    _loader = given;
    emit inputsChanged();
    scheduleLoad();
}

void GameActivityCardIcon::setName(const QString& name)
{
    if (_name == name)
        return;
    _name = name;
    emit inputsChanged();
    scheduleLoad();
}

void GameActivityCardIcon::setIdentity(const QString& identity)
{
    if (_identity == identity)
        return;
    _identity = identity;
    emit inputsChanged();
    scheduleLoad();
}

void GameActivityCardIcon::scheduleLoad()
{
    if (_loadScheduled)
        return;
    _loadScheduled = true;
    // The zero timer fires once control is back in the event loop, after the current round of
    // bindings. With this object as context, it is dropped if the object goes first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the load, so that an input changed by a sourceChanged handler can
        // schedule another one.
        _loadScheduled = false;
        load();
    });
}

void GameActivityCardIcon::load()
{
    const bool withLoader = !_loader.isNull();
    // The first flag is needed because the initial empty name and identity without a loader would
    // otherwise look like a finished load.
    if (_loaded && _loadedName == _name && _loadedIdentity == _identity && _loadedWithLoader == withLoader)
        return;
    _loaded = true;
    _loadedName = _name;
    _loadedIdentity = _identity;
    _loadedWithLoader = withLoader;
    // Raised even when no loader is left, so that an older read still running can no longer
    // publish its result.
    ++_generation;
    _source.clear();
    if (!_kept.isEmpty())
        GameActivityIconProvider::release(_kept);
    _kept.clear();
    _reading = withLoader;
    // Announced before the read starts, so the view drops the released address first.
    emit sourceChanged();
    if (withLoader)
        qv::startDetached(run(QPointer<GameActivityCardIcon>(this), _generation, _loader->read()));
}

// Static with a guarded pointer, because the object may be destroyed during the wait.
QCoro::Task<void> GameActivityCardIcon::run(QPointer<GameActivityCardIcon> self, quint64 generation, GameActivityIconRead read)
{
    const std::optional<QByteArray> bytes = co_await readGameActivityIcon(std::move(read));
    // A read for a removed card, or for inputs that changed meanwhile, changes nothing.
    if (!self || self->_generation != generation)
        co_return;
    self->_reading = false;
    if (bytes) {
        // The provider must be registered before the address is published, or the view could not
        // resolve it.
        GameActivityIconProvider::install(qmlEngine(self));
        self->_kept = GameActivityIconProvider::keep(*bytes);
        self->_source = QStringLiteral("image://") + GameActivityIconProvider::providerId + QLatin1Char('/') + self->_kept;
    }
    emit self->sourceChanged();
}

} // namespace qv::profile
