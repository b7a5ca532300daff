#pragma once
// Background resource saving ("resource-saving.json") and the refresh periods that follow from it and
// from whether the application is visible.
#include "services/preferences/preference_file.h"

#include <QObject>
#include <optional>
#include <chrono>

struct ResourceRefreshPolicy {
    // Automatic refresh of the open conversation, and of the periodic full refresh.
    std::chrono::milliseconds messagesPeriod;
    // Shortest time between two full refreshes; an earlier automatic refresh covers only the open
    // conversation.
    std::chrono::milliseconds fullRefreshPeriod;
    // Refresh of voice channels and group calls.
    std::chrono::milliseconds callsPeriod;

    bool operator==(const ResourceRefreshPolicy&) const = default;

    static const ResourceRefreshPolicy visible;
    static const ResourceRefreshPolicy hiddenSaving;
    static const ResourceRefreshPolicy hiddenNotSaving;
};

class ResourceSavingService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool appVisible READ appVisible WRITE setAppVisible NOTIFY changed)

public:
    ResourceSavingService(qv::prefs::AppSupportFolder& folder, qv::Clock& clock, QObject* parent = nullptr);

    bool enabled() const { return _enabled; }
    bool appVisible() const { return _appVisible; }
    // The visible policy while the application is visible; else the saving or non-saving hidden policy.
    ResourceRefreshPolicy polling() const;

    // Loads the file once; later calls wait for the same load. Never fails.
    QCoro::Task<void> initialize();
    // Changes the value at once and queues the file write (bounded by 3 s); the returned task never fails.
    QCoro::Task<void> setEnabled(bool enabled);
    // Reported by the window; nothing is written.
    void setAppVisible(bool visible);
    // Stops notifying and writing.
    void dispose();

signals:
    void changed();

private:
    QCoro::Task<void> load();

    qv::Clock& _clock;
    qv::prefs::PreferenceFile _file;
    std::optional<qv::SharedFuture<void>> _loading;
    qv::SerialQueue _writes;
    bool _enabled = true;
    bool _appVisible = true;
    bool _changed = false;
    bool _disposed = false;
};
