#pragma once
// The member's interface size ("interface-scale.json"): 0.9, 1.0, 1.1 or 1.25, drawn with the effective
// scale that also depends on the width the interface has.
#include "services/preferences/preference_file.h"

#include <QObject>
#include <optional>

// The four scales the member can choose.
bool isAllowedInterfaceScale(double scale);

// The scale the whole interface is drawn with: the chosen scale when allowed (else 1.0), clamped to
// 0.9 … clamp(availableWidth / 340, 1.0, 1.25). A width of at most 340 px never scales above 1.0.
double qvEffectiveInterfaceScale(double chosenScale, double availableWidth);

class InterfaceScaleService : public QObject {
    Q_OBJECT
    Q_PROPERTY(double scale READ scale NOTIFY changed)

public:
    InterfaceScaleService(qv::prefs::AppSupportFolder& folder, qv::Clock& clock, QObject* parent = nullptr);
    static InterfaceScaleService& instance();

    double scale() const { return _scale; }

    // Loads the file once; later calls wait for the same load. Never fails.
    QCoro::Task<void> initialize();
    // Throws std::invalid_argument("scale") at once for a value that is not allowed, changing nothing.
    // Otherwise stores and announces the value (even an unchanged one) and queues the write; the returned
    // task fails when that write fails.
    QCoro::Task<void> setScale(double scale);

signals:
    void changed();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> queueWrite(double scale);

    qv::prefs::PreferenceFile _file;
    std::optional<qv::SharedFuture<void>> _loading;
    qv::SerialQueue _writes;
    double _scale = 1.0;
    bool _changed = false;
};
