#pragma once
// The member's interface motion preference ("interface-motion.json"). Only `reduced` and `off` switch
// motion off by themselves; `system` and `normal` leave it to the operating system's setting.
#include "services/preferences/preference_file.h"

#include <QObject>
#include <QString>
#include <optional>

enum class AppMotionPreference { system, normal, reduced, off };

// "system", "normal", "reduced", "off".
QString appMotionPreferenceName(AppMotionPreference preference);
std::optional<AppMotionPreference> appMotionPreferenceFromName(const QString& name);
// "AppMotionPreference." followed by the name.
QString toString(AppMotionPreference preference);

class AppMotionService : public QObject {
    Q_OBJECT

public:
    AppMotionService(qv::prefs::AppSupportFolder& folder, qv::Clock& clock, QObject* parent = nullptr);
    static AppMotionService& instance();

    AppMotionPreference preference() const { return _preference; }

    // Loads the file once; later calls wait for the same load. Never fails.
    QCoro::Task<void> initialize();
    // Changes the value at once and queues the file write; the returned task never fails.
    QCoro::Task<void> setPreference(AppMotionPreference preference);
    // Stops notifying and writing (no effect on the process-wide instance).
    void dispose();
    bool isDisposed() const { return _disposed; }

signals:
    void changed();

private:
    QCoro::Task<void> load();

    qv::prefs::PreferenceFile _file;
    std::optional<qv::SharedFuture<void>> _loading;
    qv::SerialQueue _writes;
    AppMotionPreference _preference = AppMotionPreference::system;
    bool _changed = false;
    bool _disposed = false;
};
