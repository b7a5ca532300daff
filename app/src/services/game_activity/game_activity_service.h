#pragma once
// The member's game activity: what runs on this PC (a host snapshot every 2 s while sharing), the one
// application shared, its publication to the server through a single-slot loop, and the member's choices
// kept in "game-activity.json" (the switch, hidden applications, local artwork associations).
//
// Every wait is bounded by 4 s on the injected clock; after each wait the step checks its context (the
// service's generation and the account it started for) and drops its result when either moved.
#include "core/clock.h"
#include "core/shared_future.h"
#include "models/game_activity_artwork.h"
#include "models/game_activity_association.h"
#include "models/qv_user.h"
#include "services/game_activity/game_activity_channel.h"
#include "services/game_activity/game_artwork_client.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One running application of a scan, or a row built from the member's choices (process id 0).
struct GameApplication
{
    qint64 processId = 0;
    QString executable;
    QString name;
    std::optional<qint64> steamAppId;
    std::optional<QString> artworkKey;

    QString processIdentity() const { return QString::number(processId) + QLatin1Char('/') + executable; }
    bool sameProcess(const GameApplication& other) const
    {
        return processId == other.processId && executable == other.executable;
    }
    bool operator==(const GameApplication&) const = default;
};

// The name its readers knew it by.
using GameActivityApplication = GameApplication;

class GameActivityService : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 scanPeriodMs = 2000;
    static constexpr qint64 boundMs = 4000;
    static constexpr qint64 listKeptMs = 10000;
    static constexpr qint64 repeatAfterMs = 25000;
    static constexpr int maxSnapshotEntries = 512;
    static constexpr int maxHiddenRead = 1000;
    static constexpr int maxAssociationsRead = 500;
    static constexpr qint64 maxSettingsBytes = 262144;
    static constexpr qint64 maxIconBytes = 1048576;

    // Sends "set_game_activity" for `owner` through a client bound to that account, valid while
    // `stillCurrent` answers true; answers the member record.
    using Publisher = std::function<QCoro::Task<QvUser>(qint64 owner, std::function<bool()> stillCurrent,
                                                        std::optional<QString> activity,
                                                        std::optional<QString> artworkKey,
                                                        std::optional<qint64> steamAppId)>;
    // The artwork actions for `owner`, valid while `stillValid` answers true.
    using ArtworkClientFactory =
        std::function<std::shared_ptr<GameArtworkClient>(qint64 owner, std::function<bool()> stillValid)>;
    // The application-support folder; throws when it cannot be found.
    using FolderLookup = std::function<QCoro::Task<QString>()>;

    GameActivityService(Publisher publisher, std::function<std::optional<qint64>()> currentOwnerId,
                        std::function<bool()> sharingAllowed, qv::Clock& clock, FolderLookup folder,
                        GameActivityChannel* channel, ArtworkClientFactory artworkClients = {},
                        QObject* parent = nullptr);
    ~GameActivityService() override;

    static std::optional<QString> normalizeExecutable(const qv::Json& value);
    static bool isIgnoredExecutable(const QString& normalized);
    static QString fallbackName(const QString& executable);

    bool enabled() const { return _enabled; }
    bool isStarted() const { return _started; }
    bool isDisposed() const { return _disposed; }
    bool isScanning() const { return _scanning; }
    const std::optional<QString>& errorMessage() const { return _errorMessage; }
    const std::optional<QString>& settingsErrorMessage() const { return _settingsErrorMessage; }
    const std::vector<GameApplication>& applications() const { return _applications; }
    const std::optional<GameApplication>& selectedApplication() const { return _selected; }
    std::optional<qint64> associationOwnerId() const { return _associationOwnerId; }
    bool hasPublishedActivity() const { return _hasPublishedActivity; }
    std::optional<GameActivityArtwork> currentArtwork() const;
    std::vector<GameApplication> hiddenApplications() const;
    std::vector<GameApplication> associatedApplications() const;
    std::optional<GameActivityAssociation> associationFor(const QString& executable) const;
    // Where "game-activity.json" was last read or written (empty before the first).
    const QString& settingsPath() const { return _settingsPath; }

    QCoro::Task<void> restoreAndStart();
    QCoro::Task<void> setEnabled(bool enabled);
    QCoro::Task<void> refresh();
    QCoro::Task<void> discoverApplications();
    QCoro::Task<void> stop(bool publish = true);
    void dispose();
    QCoro::Task<std::optional<QByteArray>> readApplicationIcon(QString executable);

    QCoro::Task<void> setApplicationHidden(QString executable, bool hidden);
    // Throws QvApiException ("Reconnectez-vous pour gérer les visuels.", "Association de jeu invalide.",
    // "Le compte actif a changé. Fermez cet éditeur.").
    QCoro::Task<void> setArtworkAssociation(QString executable, std::optional<GameActivityAssociation> association,
                                            std::optional<qint64> expectedOwner);
    QCoro::Task<void> removeArtworkAssociations(QString artworkKey);
    // Throws QvApiException "Reconnectez-vous pour gérer les visuels." unless started for the signed-in owner.
    std::shared_ptr<GameArtworkClient> artworkApi();

signals:
    void changed();

private:
    struct Publication
    {
        std::optional<QString> name;
        qint64 generation = 0;
        std::optional<qint64> ownerId;
        bool force = false;
        bool allowInactive = false;
        std::optional<qint64> steamAppId;
        std::optional<QString> artworkKey;
        std::optional<QString> processIdentity;
    };
    struct ArtworkRecord
    {
        std::optional<GameActivityArtwork> artwork;
        std::optional<QString> name;
        std::optional<qint64> steamAppId;
        std::optional<QString> artworkKey;
        std::optional<QString> processIdentity;
    };

    void notify();
    bool contextMatches(qint64 generation, std::optional<qint64> owner) const;
    bool scanMayRun(qint64 generation, std::optional<qint64> owner, bool explicitRequest) const;
    void rebind();
    void startTimer();
    void cancelTimer();

    QCoro::Task<void> requestRefresh(bool explicitRequest, bool discoverOnly);
    QCoro::Task<void> runRefresh(qv::SharedFuture<void> done);
    QCoro::Task<void> scanOnce(bool explicitRequest, bool discoverOnly);
    QCoro::Task<void> forgetSnapshotWhenDone(qv::SharedFuture<qv::Json> call);
    std::optional<GameApplication> choose(const std::vector<GameApplication>& visible, qint64 foreground) const;

    QCoro::Task<void> publish(std::optional<QString> name, std::optional<qint64> steamAppId,
                              std::optional<QString> artworkKey, bool force = false, bool allowInactive = false);
    bool publicationIsCurrent(const Publication& request) const;
    QCoro::Task<void> runPublications(qv::SharedFuture<void> done);
    void takeReply(const Publication& request, const QvUser& member);

    struct LoadedSettings;
    QCoro::Task<void> loadSettings(std::shared_ptr<LoadedSettings> into);
    void applySettings(const qv::Json& document, std::optional<qint64> owner);
    QCoro::Task<void> saveSettings();
    QCoro::Task<void> writeSettings(QByteArray document, qv::SharedFuture<void> previous);

    Publisher _publisher;
    std::function<std::optional<qint64>()> _currentOwnerId;
    std::function<bool()> _sharingAllowed;
    qv::Clock& _clock;
    FolderLookup _folder;
    GameActivityChannel* _channel;
    ArtworkClientFactory _artworkClients;

    qint64 _generation = 0;
    bool _started = false;
    bool _disposed = false;
    bool _enabled = false;
    bool _scanning = false;
    std::optional<QString> _errorMessage;
    std::optional<QString> _settingsErrorMessage;
    std::vector<GameApplication> _applications;
    std::vector<std::pair<QString, QString>> _hidden;
    std::vector<std::pair<QString, GameActivityAssociation>> _associations;
    std::optional<qint64> _associationOwnerId;
    std::optional<GameApplication> _selected;

    std::optional<qv::SharedFuture<void>> _refreshRun;
    bool _rerunRequested = false;
    bool _explicitPending = false;
    bool _fullScanPending = false;
    std::optional<qv::SharedFuture<qv::Json>> _pendingSnapshot;
    std::optional<qint64> _lastScanSuccessMs;
    std::unique_ptr<qv::Timer> _timer;

    std::optional<Publication> _pendingPublication;
    std::optional<qv::SharedFuture<void>> _publicationLoop;
    bool _hasPublishedActivity = false;
    bool _lastPublicationSucceeded = false;
    std::optional<QString> _lastName;
    std::optional<qint64> _lastSteamAppId;
    std::optional<QString> _lastArtworkKey;
    std::optional<qint64> _lastPublishedAtMs;
    ArtworkRecord _artwork;

    qv::SharedFuture<void> _writeChain;
    QString _settingsPath;
};
