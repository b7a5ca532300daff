#include "ui/settings/app_icon_settings_model.h"

#include "core/time_limit.h"
#include "l10n/translation_key.h"
#include "ui/settings/settings_panel_task.h"

#include <algorithm>
#include <cmath>

namespace qv::settings {

const QString AppIconSettingsModel::checkFailedMessage =
    QStringLiteral(QV_TR_KEY("La vérification de l’icône n’a pas répondu. Vous pouvez réessayer."));
const QString AppIconSettingsModel::selectFailedMessage =
    QStringLiteral(QV_TR_KEY("Le changement d’icône n’a pas pu être confirmé. Réessayez."));

AppIconTilesModel::AppIconTilesModel(QObject* parent)
    : KeyedListModel({"iconKey", "iconLabel", "iconSource", "selected"}, parent)
{
}

AppIconSettingsModel::AppIconSettingsModel(AppIconService* service, Clock& clock, QObject* parent)
    : QObject(parent), _service(service), _clock(clock)
{
    if (_service) {
        connect(_service, &AppIconService::changed, this, &AppIconSettingsModel::_refresh);
        connect(_service, &AppIconService::changed, this, &AppIconSettingsModel::changed);
    }
    _refresh();
    load(false);
}

bool AppIconSettingsModel::supported() const
{
    return _service && _service->supported();
}

QString AppIconSettingsModel::message() const
{
    if (!_error.isEmpty())
        return _error;
    return _service && _service->errorText() ? *_service->errorText() : QString();
}

std::vector<qv::KeyedListModel::Row> AppIconSettingsModel::entries(size_t from, size_t to) const
{
    const auto& labels = AppIconService::iconLabels();
    const std::optional<QString> current = _service ? _service->currentKey() : std::nullopt;
    std::vector<qv::KeyedListModel::Row> rows;
    for (size_t i = from; i < to && i < labels.size(); ++i) {
        const QString& key = labels[i].first;
        rows.push_back({key,
                        {key, labels[i].second,
                         QStringLiteral("qrc:/qt/qml/Quorvane/Settings/assets/branding/icons/%1.png").arg(key),
                         current && *current == key}});
    }
    return rows;
}

void AppIconSettingsModel::_refresh()
{
    _classics.applyRows(entries(0, 4));
    _styles.applyRows(entries(4, AppIconService::iconLabels().size()));
}

int AppIconSettingsModel::columnsFor(double width)
{
    if (!std::isfinite(width) || width <= 0)
        width = 480;
    return std::clamp(int(std::floor(width / 112)), 1, 6);
}

double AppIconSettingsModel::tileWidthFor(double width)
{
    const int columns = columnsFor(width);
    if (!std::isfinite(width) || width <= 0)
        width = 480;
    // Held to eighths of a pixel, which add up exactly: a row of tiles a rounding over the width wrapped.
    return std::floor((width - 12.0 * (columns - 1)) / columns * 8) / 8;
}

void AppIconSettingsModel::load(bool retry)
{
    _loading = true;
    _error.clear();
    emit changed();
    auto check = [](QPointer<AppIconSettingsModel> panel, QPointer<AppIconService> service, Clock* clock,
                    bool again) -> QCoro::Task<void> {
        bool failed = !service;
        if (service) {
            try {
                QCoro::Task<void> initialized = service->initialize(again);
                co_await withTimeout(*clock, checkLimitMs, std::move(initialized));
            } catch (...) {
                failed = true;
            }
        }
        if (failed && panel)
            panel->_error = checkFailedMessage;
    };
    launchPanelTask(this, check(this, _service, &_clock, retry), [this] {
        _loading = false;
        emit changed();
    });
}

void AppIconSettingsModel::retry()
{
    if (_selecting)
        return;
    load(true);
}

void AppIconSettingsModel::select(const QString& key)
{
    if (_selecting || !_service)
        return;
    _selecting = true;
    _error.clear();
    emit changed();
    auto apply = [](QPointer<AppIconSettingsModel> panel, QPointer<AppIconService> service,
                    QString chosen) -> QCoro::Task<void> {
        bool failed = false;
        try {
            co_await service->select(chosen);
        } catch (...) {
            failed = true;
        }
        if (failed && panel)
            panel->_error = selectFailedMessage;
    };
    launchPanelTask(this, apply(this, _service, key), [this] {
        _selecting = false;
        emit changed();
    });
}

} // namespace qv::settings
