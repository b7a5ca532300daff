/*
 * Turns the state of the game activity service into what the settings page binds to, and passes
 * the member's changes back to the service. At each change signal the model renews the icon
 * loader, rebuilds the rows and only then emits changed, so whoever reads the properties finds
 * both up to date. In the other direction setEnabled, setAllowed and discover wrap a service call
 * in a coroutine for perform, which lets one run at a time. They leave the rows alone; these are
 * rebuilt when the service signals a change.
 */
#include "ui/settings/game_activity_settings.h"

#include "l10n/translation_key.h"
#include "core/detached_task.h"
#include "services/game_activity/game_activity_icon_loader.h"
#include "services/game_activity/game_activity_service.h"
#include "ui/settings/game_artwork_dialog.h"

#include <QQmlEngine>

#include <QPointer>

#include <algorithm>
#include <map>
#include <set>

namespace qv::settings {

const QString GameActivitySettingsModel::saveFailed = QStringLiteral(QV_TR_KEY("Impossible d’enregistrer ce réglage. Réessayez."));

// The values of a row in _refreshRows stand in the order of these role names, so a role added or
// moved here must be added or moved there too.
GameActivityRowsModel::GameActivityRowsModel(QObject* parent)
    : KeyedListModel({"executable", "title", "subtitle", "allowed", "editText"}, parent)
{
}

GameActivitySettingsModel::GameActivitySettingsModel(GameActivityService* service, std::function<bool()> invisible,
                                                     QObject* parent)
    : QObject(parent), _service(service), _invisible(std::move(invisible))
{
    if (_service)
        connect(_service, &GameActivityService::changed, this, [this] {
            updateIconLoader();
            _refreshRows();
            emit changed();
        });
    updateIconLoader();
    _refreshRows();
}

bool GameActivitySettingsModel::enabled() const { return _service && _service->enabled(); }
bool GameActivitySettingsModel::invisible() const { return _invisible && _invisible(); }
bool GameActivitySettingsModel::scanning() const { return _service && _service->isScanning(); }

QVariantMap GameActivitySettingsModel::notice() const
{
    if (!enabled())
        return {{QStringLiteral("icon"), QStringLiteral("lock")},
                {QStringLiteral("text"),
                 QV_TR_KEY("Partage désactivé. Vous pouvez préparer vos exclusions sans afficher votre activité.")}};
    if (!_service->selectedApplication() || invisible())
        return {{QStringLiteral("icon"), QStringLiteral("gamepad")},
                {QStringLiteral("text"), QStringLiteral(QV_TR_KEY("Aucune activité partagée pour le moment."))}};
    return {};
}

QVariantMap GameActivitySettingsModel::card() const
{
    // An empty notice means that the service exists, sharing is on, an application is selected and
    // the member is not invisible. The dereferences below rely on this, so any new case in notice
    // has to keep it true.
    if (!notice().isEmpty())
        return {};
    const GameApplication& selected = *_service->selectedApplication();
    const std::optional<GameActivityArtwork> artwork = _service->currentArtwork();
    return {{QStringLiteral("key"), QStringLiteral("local-activity-") + selected.executable},
            {QStringLiteral("name"), selected.name},
            {QStringLiteral("executable"), selected.executable},
            {QStringLiteral("artwork"), artwork ? QString::fromStdString(artwork->toJson().dump()) : QString()}};
}

bool GameActivitySettingsModel::empty() const
{
    // The filter plays no part here: one that matches no row leaves this false, so the filter
    // field is not replaced by the hint.
    return !_service || (_service->applications().empty() && _service->hiddenApplications().empty() &&
                         _service->associatedApplications().empty());
}

void GameActivitySettingsModel::_refreshRows()
{
    if (!_service) {
        _rows.clear();
        return;
    }
    // Executables are compared in lower case throughout, so "Game.exe" from one source and
    // "game.exe" from another end up in one row.
    std::set<QString> hidden;
    std::set<QString> open;
    for (const GameApplication& a : _service->hiddenApplications())
        hidden.insert(a.executable.toLower());
    for (const GameApplication& a : _service->applications())
        open.insert(a.executable.toLower());
    // Associated, then hidden, then running: a later source replaces an earlier one under the same executable.
    std::map<QString, GameApplication> table;
    for (const auto& source : {_service->associatedApplications(), _service->hiddenApplications(), _service->applications()})
        for (const GameApplication& a : source)
            table[a.executable.toLower()] = a;
    std::vector<GameApplication> entries;
    for (const auto& [executable, entry] : table) {
        if (_filter.isEmpty() || entry.name.toLower().contains(_filter) || executable.contains(_filter))
            entries.push_back(entry);
    }
    // Allowed applications come before hidden ones, each group by name without regard to case:
    // with "Alpha" hidden and "Zed" and "beta" allowed, the order is beta, Zed, Alpha. Equal names
    // keep the map's order by executable, so their rows do not swap places between refreshes.
    std::stable_sort(entries.begin(), entries.end(), [&](const GameApplication& a, const GameApplication& b) {
        const bool aHidden = hidden.count(a.executable.toLower()) > 0;
        const bool bHidden = hidden.count(b.executable.toLower()) > 0;
        if (aHidden != bHidden)
            return !aHidden;
        return a.name.toLower() < b.name.toLower();
    });
    std::vector<qv::KeyedListModel::Row> out;
    out.reserve(entries.size());
    for (const GameApplication& entry : entries) {
        const QString executable = entry.executable.toLower();
        const bool allowed = hidden.count(executable) == 0;
        const auto association = _service->associationFor(executable);
        QString subtitle = executable + QStringLiteral(" · ") + (allowed ? QStringLiteral(QV_AS_WRITTEN("Autorisée")) : QStringLiteral(QV_AS_WRITTEN("Masquée")));
        if (open.count(executable))
            subtitle += QStringLiteral(QV_AS_WRITTEN(" · Ouverte"));
        out.push_back({executable,
                       {executable, association ? association->name : entry.name, subtitle, allowed,
                        association ? QStringLiteral(QV_TR_KEY("Modifier les visuels"))
                                    : QStringLiteral(QV_TR_KEY("Associer un jeu"))}});
    }
    _rows.applyRows(std::move(out));
}

QString GameActivitySettingsModel::errorLine() const
{
    // The failure of the last change made here comes first and covers the service's own messages
    // until perform clears it at the next change.
    if (!_error.isEmpty())
        return _error;
    if (_service && _service->settingsErrorMessage())
        return *_service->settingsErrorMessage();
    if (_service && _service->errorMessage())
        return *_service->errorMessage();
    return {};
}

void GameActivitySettingsModel::setFilter(const QString& text)
{
    const QString filter = text.trimmed().toLower();
    if (filter == _filter)
        return;
    _filter = filter;
    _refreshRows();
    emit changed();
}

// The lambda holds a guarded pointer to the service and never touches the model, which may be
// deleted meanwhile. If the service is gone, it does nothing and run counts that as success.
void GameActivitySettingsModel::setEnabled(bool value)
{
    QPointer<GameActivityService> service = _service;
    perform([service, value]() -> QCoro::Task<void> {
        if (service)
            co_await service->setEnabled(value);
    });
}

void GameActivitySettingsModel::setAllowed(const QString& executable, bool allowed)
{
    QPointer<GameActivityService> service = _service;
    const QString name = executable.toLower();
    perform([service, name, allowed]() -> QCoro::Task<void> {
        if (service)
            co_await service->setApplicationHidden(name, !allowed);
    });
}

void GameActivitySettingsModel::discover()
{
    // perform checks only this model's _busy, so a scan already running in the service has to be
    // ruled out here.
    if (scanning())
        return;
    QPointer<GameActivityService> service = _service;
    perform([service]() -> QCoro::Task<void> {
        if (service)
            co_await service->discoverApplications();
    });
}

void GameActivitySettingsModel::perform(std::function<QCoro::Task<void>()> change)
{
    // A change asked for while another runs is dropped, not queued. _busy is set before changed is
    // emitted, so a call made from a slot of that signal is refused too.
    if (_busy || !_service)
        return;
    _busy = true;
    _error.clear();
    emit changed();
    qv::startDetached(run(std::move(change)));
}

// The coroutine frame owns the function for the whole run. The lambdas passed in are coroutines
// that read their captures from that function object, so it has to outlive their suspensions.
QCoro::Task<void> GameActivitySettingsModel::run(std::function<QCoro::Task<void>()> change)
{
    const QPointer<GameActivitySettingsModel> self(this);
    bool failed = false;
    try {
        co_await change();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        _error = saveFailed;
    _busy = false;
    emit changed();
}

QObject* GameActivitySettingsModel::artworkDialog(const QString& executable)
{
    if (!_service)
        return nullptr;
    const QString wanted = executable.toLower();
    std::optional<GameApplication> application;
    // The list's own order of sources: a running application's row wins over a hidden or associated one.
    for (const auto& source : {_service->associatedApplications(), _service->hiddenApplications(), _service->applications()})
        for (const GameApplication& entry : source)
            if (entry.executable.toLower() == wanted)
                application = entry;
    if (!application)
        return nullptr;
    // The dialog looks up and saves its association under this name, so it gets the same
    // lower-case form that _refreshRows uses for its lookup.
    application->executable = wanted;
    // Made without a parent on purpose: under JavaScript ownership the QML engine deletes only
    // objects that have no parent and are no longer referenced.
    auto* dialog = new GameArtworkDialogModel(_service, *application);
    QQmlEngine::setObjectOwnership(dialog, QQmlEngine::JavaScriptOwnership);
    return dialog;
}

void GameActivitySettingsModel::updateIconLoader()
{
    const std::optional<GameApplication> selected = _service ? _service->selectedApplication() : std::nullopt;
    // The service object, the process id and the executable.
    const QString key = selected ? QString::number(reinterpret_cast<quintptr>(_service.data())) + QLatin1Char('/') +
                                       selected->processIdentity()
                                 : QString();
    // Nothing changes while the same process keeps its loader, or while there is still no
    // selection. A loader that was deleted in the meantime is made again even though the key is
    // equal.
    if (key == _iconKey && (_iconLoader || !selected))
        return;
    _iconKey = key;
    // Deletion waits for the event loop, because QML may still be bound to the old loader until
    // changed is emitted.
    if (_iconLoader)
        _iconLoader->deleteLater();
    _iconLoader.clear();
    if (!selected)
        return;
    _iconLoader = new GameActivityIconLoader(
        [service = _service, executable = selected->executable]() -> QCoro::Task<std::optional<QByteArray>> {
            if (!service)
                co_return std::nullopt;
            std::optional<QByteArray> bytes = co_await service->readApplicationIcon(executable);
            co_return bytes;
        },
        this);
}

} // namespace qv::settings
