#pragma once
// The member's game activity: the selected application, its publication to the server (bounded by 4 s) and
// the 2-second detection timer. What counts as a running game is the detector's answer (process scans are
// the activity subsystem's own).
#include "core/clock.h"
#include "models/game_activity_artwork.h"
#include "models/qv_user.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

struct GameActivityApplication
{
    QString gameName;
    std::optional<qint64> steamAppId;
    std::optional<QString> artworkKey;
    bool operator==(const GameActivityApplication&) const = default;
};

class GameActivityService : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 detectionPeriodMs = 2000;
    static constexpr qint64 publishTimeoutMs = 4000;
    static constexpr qint64 loadTimeoutMs = 4000;

    // Sends "set_game_activity" (none: clear) and answers the member record.
    using Publisher = std::function<QCoro::Task<QvUser>(std::optional<QString> game, std::optional<QString> artworkKey,
                                                        std::optional<qint64> steamAppId)>;
    // The game running now, or none.
    using Detector = std::function<std::optional<GameActivityApplication>()>;

    // Where "game-activity.json" is (none: no saved preference).
    using FolderLookup = std::function<QCoro::Task<QString>()>;

    GameActivityService(Publisher publisher, std::function<std::optional<qint64>()> ownerId,
                        std::function<bool()> mayShare, qv::Clock& clock, FolderLookup folder = {},
                        Detector detector = {}, QObject* parent = nullptr);
    ~GameActivityService() override;

    const std::optional<GameActivityApplication>& selectedApplication() const { return _selected; }
    bool detectionEnabled() const { return _detectionEnabled; }
    bool holdsLocalActivity() const { return _selected.has_value(); }
    // The artwork answered for the last publication, while detection is on, sharing is allowed and the same
    // application is still selected.
    std::optional<GameActivityArtwork> currentArtwork() const;

    QCoro::Task<void> restoreAndStart();
    QCoro::Task<void> refresh();
    QCoro::Task<void> stop(bool publish = true);
    void dispose();
    bool isDisposed() const { return _disposed; }

signals:
    void changed();

private:
    QCoro::Task<void> scan();
    QCoro::Task<void> publish(std::optional<GameActivityApplication> application);

    Publisher _publisher;
    std::function<std::optional<qint64>()> _ownerId;
    std::function<bool()> _mayShare;
    qv::Clock& _clock;
    FolderLookup _folder;
    Detector _detector;
    std::unique_ptr<qv::Timer> _timer;
    std::optional<GameActivityApplication> _selected;
    std::optional<GameActivityApplication> _published;
    std::optional<GameActivityArtwork> _publishedArtwork;
    bool _detectionEnabled = true;
    bool _disposed = false;
    bool _scanning = false;
};
