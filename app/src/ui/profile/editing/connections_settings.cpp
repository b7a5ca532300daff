/*
 * Builds the rows and editor values of a member's outside links, and turns each edit back into a
 * complete list that is sent with the profile. The links are not stored here: they are read from
 * the controller's user at each call, and the only state of its own is the saving flag. An edit
 * goes from editorFor through check to finishEdit, which builds the new list and hands it to save,
 * then runSave. The member id given out by editorFor must come back to finishEdit, so that an edit
 * begun for one account is not written to another.
 */
#include "ui/profile/editing/connections_settings.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "l10n/translation_key.h"
#include "state/app_controller.h"
#include "ui/foundation/busy_step.h"
#include "ui/foundation/qv_foundation.h"

namespace qv::profile {

namespace {

const QString kConnectionsSaved = QStringLiteral(QV_AS_WRITTEN("Connexions enregistrées."));

// A null platform or an index past the end gives an empty string, so a shorter host list leaves a
// gap in the advice text instead of a read out of range. The index must not be negative.
QString hostAt(const QvConnectionPlatform* platform, int index)
{
    return platform && index < platform->hosts.size() ? platform->hosts.at(index) : QString();
}

} // namespace

QString firstFreePlatform(const std::vector<QvProfileConnection>& connections)
{
    for (const QvConnectionPlatform& platform : QvConnectionPlatform::all()) {
        const bool used = std::any_of(connections.begin(), connections.end(),
                                      [&](const QvProfileConnection& c) { return c.platform == platform.id; });
        if (!used)
            return platform.id;
    }
    // Reached when no platform of the table is free. canAdd already refuses an addition once the
    // list is as long as the table.
    return QStringLiteral("steam");
}

QStringList offeredPlatforms(const std::vector<QvProfileConnection>& connections, const QString& editedPlatform)
{
    QStringList offered;
    for (const QvConnectionPlatform& platform : QvConnectionPlatform::all()) {
        const bool used = std::any_of(connections.begin(), connections.end(),
                                      [&](const QvProfileConnection& c) { return c.platform == platform.id; });
        // The edited platform stays on offer although its own connection uses it, or the editor
        // could not show its present choice. With a table of A, B, C and connections on A and B,
        // editing B offers B and C, while adding offers only C.
        if (!used || platform.id == editedPlatform)
            offered << platform.id;
    }
    return offered;
}

QString connectionAdvice(const QString& platform)
{
    if (platform == u"discord")
        return QStringLiteral(QV_AS_WRITTEN("Profil Discord : copiez l’identifiant du membre en mode développeur et ajoutez-le après ")) +
               hostAt(QvConnectionPlatform::find(platform), 0) +
               QStringLiteral(QV_AS_WRITTEN("/users/. Une invitation est un lien de communauté, pas une liaison de compte."));
    // The host positions 2, 3 and 0 are tied to the order of the platform table's host list:
    // reordering that list changes which addresses this sentence names.
    if (platform == u"stoat") {
        const QvConnectionPlatform* stoat = QvConnectionPlatform::find(platform);
        return QStringLiteral(QV_AS_WRITTEN("Stoat ne propose pas de lien de profil public universel. Ajoutez une invitation ")) +
               hostAt(stoat, 2) + QStringLiteral(", ") + hostAt(stoat, 3) + QStringLiteral(QV_AS_WRITTEN(" ou ")) +
               hostAt(stoat, 0) + QStringLiteral("/invite/.");
    }
    if (platform == u"epic_games")
        return QStringLiteral(QV_AS_WRITTEN("Copiez le lien de votre profil My Achievements dans le store Epic Games, pas une page privée de compte."));
    if (platform == u"ubisoft")
        return QStringLiteral(QV_AS_WRITTEN("Copiez un lien de profil Ubisoft Connect. Sa consultation peut nécessiter une connexion Ubisoft."));
    // Also the answer for an id that has no advice of its own, so the result is not empty for an
    // unknown platform.
    return QStringLiteral(QV_AS_WRITTEN("Copiez le lien direct du profil ou de la chaîne, pas une page de connexion ni une publication."));
}

// Dropping both platforms keeps one connection per platform. With A, B, C in the list, turning A
// into C removes A and the old C and gives B, C. The edited connection moves to the end even when
// only its link changed.
std::vector<QvProfileConnection> connectionsAfterEdit(const std::vector<QvProfileConnection>& now,
                                                      const QString& formerPlatform, const QvProfileConnection& edited)
{
    std::vector<QvProfileConnection> list;
    for (const QvProfileConnection& connection : now)
        if (connection.platform != formerPlatform && connection.platform != edited.platform)
            list.push_back(connection);
    list.push_back(edited);
    return list;
}

ConnectionsSettingsState::ConnectionsSettingsState(QObject* parent) : QObject(parent) {}

ConnectionsSettingsState::~ConnectionsSettingsState() = default;

QObject* ConnectionsSettingsState::controllerObject() const
{
    return _controller.data();
}

void ConnectionsSettingsState::setControllerObject(QObject* controller)
{
    // The former controller must be let go first, or its changes would go on refreshing this panel
    // after the switch.
    disconnect(_controllerChanges);
    // An object of another type becomes null here, which empties the panel just as having no
    // controller does.
    _controller = qobject_cast<AppController*>(controller);
    // The panel reads the member's user on every change: a saved list rebuilds it.
    if (_controller)
        _controllerChanges = connect(_controller, &AppController::changed, this, &ConnectionsSettingsState::changed);
    emit changed();
}

// Returns a copy, so callers can build a new list from it without touching the user's own. No
// controller and no signed-in user both read as an empty list.
std::vector<QvProfileConnection> ConnectionsSettingsState::current() const
{
    if (!_controller || !_controller->user())
        return {};
    return _controller->user()->profileConnections();
}

qint64 ConnectionsSettingsState::memberId() const
{
    // 0 stands for nobody signed in; finishEdit refuses it.
    return _controller && _controller->user() ? _controller->user()->id() : 0;
}

QVariantList ConnectionsSettingsState::connections() const
{
    QVariantList rows;
    for (const QvProfileConnection& connection : current()) {
        const QvConnectionPlatform* platform = connection.definition();
        // A connection whose platform has no definition keeps its row, with the bare id as label,
        // so it can still be seen and removed.
        rows << QVariantMap{{QStringLiteral("platform"), connection.platform},
                            {QStringLiteral("label"), platform ? platform->label : connection.platform},
                            {QStringLiteral("url"), connection.url}};
    }
    return rows;
}

bool ConnectionsSettingsState::canAdd() const
{
    // Compares counts only, relying on the rule of one connection per platform.
    return !_saving && current().size() < QvConnectionPlatform::all().size();
}

QString ConnectionsSettingsState::example(const QString& platform) const
{
    const QvConnectionPlatform* row = QvConnectionPlatform::find(platform);
    return row ? row->example : QString();
}

QVariantMap ConnectionsSettingsState::editorFor(const QString& editedPlatform) const
{
    if (QvStreamerMode::instance().protects(QvStreamerMode::Personal))
        return {};
    // One copy serves the link, the offered platforms and the starting platform, so they agree
    // with each other.
    const std::vector<QvProfileConnection> list = current();
    QString url;
    for (const QvProfileConnection& connection : list)
        if (connection.platform == editedPlatform)
            url = connection.url;
    QVariantList platforms;
    for (const QString& id : offeredPlatforms(list, editedPlatform)) {
        const QvConnectionPlatform* row = QvConnectionPlatform::find(id);
        platforms << QVariantMap{{QStringLiteral("value"), id}, {QStringLiteral("text"), row ? row->label : id}};
    }
    const bool adding = editedPlatform.isEmpty();
    // The member entry is the id to pass back to finishEdit as openedFor.
    return {{QStringLiteral("title"), adding ? QStringLiteral(QV_AS_WRITTEN("Ajouter une connexion"))
                                             : QStringLiteral(QV_AS_WRITTEN("Modifier la connexion"))},
            {QStringLiteral("platform"), adding ? firstFreePlatform(list) : editedPlatform},
            {QStringLiteral("url"), url},
            {QStringLiteral("platforms"), platforms},
            {QStringLiteral("member"), memberId()}};
}

QVariantMap ConnectionsSettingsState::check(const QString& platform, const QString& link) const
{
    // The link is trimmed before the test and returned trimmed. finishEdit neither trims nor
    // validates, so it should be given this result and not the typed text.
    const QvProfileConnection connection{platform, link.trimmed()};
    if (connection.isValid())
        return {{QStringLiteral("platform"), connection.platform}, {QStringLiteral("url"), connection.url}};
    return {{QStringLiteral("error"), connectionAdvice(platform)}};
}

void ConnectionsSettingsState::finishEdit(qint64 openedFor, const QString& formerPlatform, const QString& platform,
                                          const QString& url)
{
    // The member changed while the editor was open: the result is dropped.
    if (openedFor <= 0 || memberId() != openedFor)
        return;
    // Starts from the list as it is now, not as it was when the editor opened, so changes made to
    // other platforms in between are kept.
    save(connectionsAfterEdit(current(), formerPlatform, QvProfileConnection{platform, url}));
}

void ConnectionsSettingsState::remove(const QString& platform)
{
    std::vector<QvProfileConnection> list;
    for (const QvProfileConnection& connection : current())
        if (connection.platform != platform)
            list.push_back(connection);
    save(std::move(list));
}

void ConnectionsSettingsState::save(std::vector<QvProfileConnection> connections)
{
    // A request that arrives during a save is dropped, not queued.
    if (!_controller || !_controller->user() || _saving)
        return;
    qv::startQuietly(runSave(std::move(connections)), "profile connections", lcUi());
}

QCoro::Task<void> ConnectionsSettingsState::runSave(std::vector<QvProfileConnection> connections)
{
    // Taken before the first suspension, so that later steps can tell whether this object may
    // still be used.
    const StaleGuard guard(this);
    QCoro::Task<void> saving = runBusyStep(
        guard, [this](bool busy) { _saving = busy; emit changed(); }, [this](QString text) { emit notice(text, 4000); },
        [this, guard, connections = std::move(connections)]() mutable -> QCoro::Task<void> {
            // Only the connections are filled in; copyWith starts from the user as it is when this
            // step runs.
            QvUser::Changes changes;
            changes.profileConnections = std::move(connections);
            QvUser edited = _controller->user()->copyWith(changes);
            QCoro::Task<void> sent = _controller->saveProfile(std::move(edited), QString(), true);
            co_await sent;
            // The wait may have outlived this panel, so the guard is asked before the signal is
            // sent.
            if (guard.stillCurrent())
                emit notice(kConnectionsSaved, 4000);
        });
    co_await saving;
}

} // namespace qv::profile
