#include "services/game_activity/game_activity_service.h"

#include "core/atomic_file.h"
#include "core/json.h"
#include "core/stale_guard.h"
#include "core/time_limit.h"

#include <QDir>
#include <QPointer>

GameActivityService::GameActivityService(Publisher publisher, std::function<std::optional<qint64>()> ownerId,
                                         std::function<bool()> mayShare, qv::Clock& clock, FolderLookup folder,
                                         Detector detector, QObject* parent)
    : QObject(parent), _publisher(std::move(publisher)), _ownerId(std::move(ownerId)), _mayShare(std::move(mayShare)),
      _clock(clock), _folder(std::move(folder)), _detector(std::move(detector))
{
}

GameActivityService::~GameActivityService() = default;

std::optional<GameActivityArtwork> GameActivityService::currentArtwork() const
{
    if (!_detectionEnabled || !_mayShare || !_mayShare() || !_selected || _published != _selected)
        return std::nullopt;
    return _publishedArtwork;
}

QCoro::Task<void> GameActivityService::restoreAndStart()
{
    if (_disposed)
        co_return;
    _selected.reset();
    _published.reset();
    _publishedArtwork.reset();
    _detectionEnabled = true;
    if (_folder) {
        // The saved switch, read within 4 s; without it detection stays on.
        auto enabled = std::make_shared<std::optional<bool>>();
        auto read = [](FolderLookup lookup, std::shared_ptr<std::optional<bool>> into) -> QCoro::Task<void> {
            const QString folder = co_await lookup();
            const auto bytes = qv::readFileCapped(QDir(folder).filePath(QStringLiteral("game-activity.json")), 64 * 1024);
            const auto document = bytes ? qv::tryParseJson(*bytes) : std::nullopt;
            if (document && document->is_object() && document->value("enabled", qv::Json()).is_boolean())
                *into = document->value("enabled", qv::Json()).get<bool>();
        };
        const qv::StaleGuard alive(this);
        (void)co_await qv::waitAtMost(_clock, loadTimeoutMs, read(_folder, enabled));
        if (!alive.stillCurrent())
            co_return;
        if (*enabled)
            _detectionEnabled = **enabled;
    }
    if (_disposed)
        co_return;
    if (!_timer) {
        _timer = _clock.createTimer();
        connect(_timer.get(), &qv::Timer::timeout, this, [this] { (void)scan(); });
    }
    if (_detectionEnabled) {
        _timer->start(detectionPeriodMs, false);
        co_await scan();
    }
}

QCoro::Task<void> GameActivityService::refresh()
{
    co_await scan();
}

QCoro::Task<void> GameActivityService::scan()
{
    if (_disposed || _scanning || !_detectionEnabled)
        co_return;
    const std::optional<GameActivityApplication> found = _detector ? _detector() : std::nullopt;
    if (found == _selected)
        co_return;
    _selected = found;
    emit changed();
    if (_mayShare && _mayShare()) {
        _scanning = true;
        const qv::StaleGuard alive(this);
        co_await publish(found);
        if (alive.stillCurrent())
            _scanning = false;
    }
}

QCoro::Task<void> GameActivityService::publish(std::optional<GameActivityApplication> application)
{
    // The activity belongs to a signed-in account: without one (never signed in, or already signed out)
    // nothing is sent.
    if (!_publisher || !_ownerId || !_ownerId())
        co_return;
    const qv::StaleGuard alive(this);
    try {
        std::optional<QString> game;
        std::optional<QString> key;
        std::optional<qint64> steam;
        if (application) {
            game = application->gameName;
            key = application->artworkKey;
            steam = application->steamAppId;
        }
        // The reply is awaited at most 4 s; a later one is dropped.
        auto reply = std::make_shared<std::optional<QvUser>>();
        auto send = [](Publisher publisher, std::optional<QString> game, std::optional<QString> key,
                       std::optional<qint64> steam, std::shared_ptr<std::optional<QvUser>> into) -> QCoro::Task<void> {
            *into = co_await publisher(std::move(game), std::move(key), steam);
        };
        const bool done = co_await qv::waitAtMost(_clock, publishTimeoutMs, send(_publisher, game, key, steam, reply));
        if (!alive.stillCurrent() || !done || !*reply)
            co_return;
        _published = application;
        _publishedArtwork = (*reply)->gameActivityArtwork();
        emit changed();
    } catch (...) {
    }
}

QCoro::Task<void> GameActivityService::stop(bool publish)
{
    if (_disposed)
        co_return;
    if (_timer)
        _timer->stop();
    _selected.reset();
    emit changed();
    if (publish)
        co_await this->publish(std::nullopt);
}

void GameActivityService::dispose()
{
    if (_disposed)
        return;
    if (_timer)
        _timer->stop();
    _selected.reset();
    (void)publish(std::nullopt);
    _disposed = true;
}
