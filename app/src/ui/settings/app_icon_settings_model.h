#pragma once
// The application icon panel: the twenty-four styles of the logo in two groups, over the icon service. The
// panel checks once (bounded by 10 seconds) whether the host can switch icons, then applies the tapped style
// through the service; its own failures stay until the next check or choice starts.
#include "core/clock.h"
#include "services/desktop/app_icon_service.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace qv::settings {

class AppIconSettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings page.")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool selecting READ selecting NOTIFY changed)
    Q_PROPERTY(bool supported READ supported NOTIFY changed)
    // The panel's own error, else the service's; empty when none (a French key).
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // [{key, label, source, selected}]: entries 1 to 4, and 5 to 24.
    Q_PROPERTY(QVariantList classics READ classics NOTIFY changed)
    Q_PROPERTY(QVariantList styles READ styles NOTIFY changed)

public:
    static constexpr qint64 checkLimitMs = 10000;
    static const QString checkFailedMessage;
    static const QString selectFailedMessage;

    // Checks at once, without retry.
    AppIconSettingsModel(AppIconService* service, Clock& clock, QObject* parent = nullptr);

    bool loading() const { return _loading; }
    bool selecting() const { return _selecting; }
    bool supported() const;
    QString message() const;
    QVariantList classics() const;
    QVariantList styles() const;

    // Columns of the grid for an available width: whole times 112 fits, held to 1…6; an undefined or
    // unbounded width counts as 480.
    Q_INVOKABLE static int columnsFor(double width);
    // The width of one tile: 12 px between tiles (in eighths of a pixel, so that a row adds up exactly).
    Q_INVOKABLE static double tileWidthFor(double width);

    // "Réessayer la detection": a new check once the previous one has ended.
    Q_INVOKABLE void retry();
    // A tile was tapped, the current one included; nothing while a style is being applied.
    Q_INVOKABLE void select(const QString& key);

signals:
    void changed();

private:
    void load(bool retry);
    QVariantList entries(size_t from, size_t to) const;

    QPointer<AppIconService> _service;
    Clock& _clock;
    bool _loading = true;
    bool _selecting = false;
    QString _error;
};

} // namespace qv::settings
