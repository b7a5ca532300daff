#pragma once
// Streamer mode ("streamer-mode.json"): one switch and what it masks while on. Screens ask `protects`
// before they show personal data, invitations or private content.
#include "services/preferences/preference_file.h"

#include <QObject>
#include <optional>

// `private_` stands for the kind "private" (a C++ keyword).
enum class StreamerSensitiveKind { personal, invites, private_ };

struct StreamerModeConfig {
    bool enabled = false;
    bool hidePersonal = true;
    bool hideInvites = true;
    bool hidePrivate = true;
    bool muteNotifications = true;

    struct Changes {
        std::optional<bool> enabled = std::nullopt;
        std::optional<bool> hidePersonal = std::nullopt;
        std::optional<bool> hideInvites = std::nullopt;
        std::optional<bool> hidePrivate = std::nullopt;
        std::optional<bool> muteNotifications = std::nullopt;
    };
    StreamerModeConfig copyWith(const Changes& changes) const;
    // {"version":1,"enabled",…,"muteNotifications"} in this key order.
    qv::Json toJson() const;
    // Defaults unless an object with "version" 1; then each boolean key, the default for anything else.
    static StreamerModeConfig fromJson(const qv::Json& value);
    // Notifications are silent only while streamer mode is on and muting is asked for.
    bool notificationsMuted() const { return enabled && muteNotifications; }

    bool operator==(const StreamerModeConfig&) const = default;
};

class StreamerModeService : public QObject {
    Q_OBJECT

public:
    StreamerModeService(qv::prefs::AppSupportFolder& folder, qv::Clock& clock, QObject* parent = nullptr);
    static StreamerModeService& instance();

    const StreamerModeConfig& config() const { return _config; }
    // False while streamer mode is off; otherwise the switch of that kind.
    bool protects(StreamerSensitiveKind kind) const;

    // Loads the file once; later calls wait for the same load. Never fails.
    QCoro::Task<void> initialize();
    // Replaces the given switches, announces the change (also when nothing differs) and queues the write;
    // the returned task never fails.
    QCoro::Task<void> update(StreamerModeConfig::Changes changes);
    // Stops notifying and writing (no effect on the process-wide instance).
    void dispose();

signals:
    void changed();

private:
    QCoro::Task<void> load();

    qv::prefs::PreferenceFile _file;
    std::optional<qv::SharedFuture<void>> _loading;
    qv::SerialQueue _writes;
    StreamerModeConfig _config;
    bool _changed = false;
    bool _disposed = false;
};
