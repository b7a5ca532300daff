#pragma once
// The application icon panel: the twenty-four styles of the logo in two groups, over the icon service. The
// panel checks once (bounded by 10 seconds) whether the host can switch icons, then applies the tapped style
// through the service; its own failures stay until the next check or choice starts. The two groups are list
// models updated by diff: a style applied changes the selected role of two tiles, and the grid keeps its tiles.
#include "core/clock.h"
#include "services/desktop/app_icon_service.h"
#include "state/list_models/keyed_list_model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace qv::settings {

// Tiles of one group, keyed by the style's key. Roles: iconKey, iconLabel (a French key), iconSource, selected.
class AppIconTilesModel : public qv::KeyedListModel
{
    Q_OBJECT
public:
    explicit AppIconTilesModel(QObject* parent = nullptr);
};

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
    // Entries 1 to 4, and 5 to 24.
    Q_PROPERTY(QObject* classics READ classics CONSTANT)
    Q_PROPERTY(QObject* styles READ styles CONSTANT)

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
    AppIconTilesModel* classics() { return &_classics; }
    AppIconTilesModel* styles() { return &_styles; }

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
    // Applies the service's current style to both groups.
    void _refresh();
    std::vector<qv::KeyedListModel::Row> entries(size_t from, size_t to) const;

    QPointer<AppIconService> _service;
    Clock& _clock;
    bool _loading = true;
    bool _selecting = false;
    QString _error;
    AppIconTilesModel _classics;
    AppIconTilesModel _styles;
};

} // namespace qv::settings
