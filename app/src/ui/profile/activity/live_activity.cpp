/*
 * Turns a member's live-stream observation into a ticking card and lets the signed-in member
 * switch the sharing of their own stream. The card keeps one parsed activity, from which its texts
 * are computed at each read. The settings keep the server's platform map for one account and
 * derive the status line, the labels and the switch from it and the user's connections. Reads are
 * not cached, so a change of state reaches the view only through changed(). After a wait, the
 * owner and the request number decide whether a platform reply may still be stored.
 */
#include "ui/profile/activity/live_activity.h"

#include "core/detached_task.h"
#include "core/stale_guard.h"
#include "l10n/translation_key.h"
#include "models/profile_connection.h"
#include "services/api/activity/streaming_activity_api.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "services/api/transport/api_transport.h"
#include "state/app_controller.h"
#include "ui/foundation/busy_step.h"

#include <QLoggingCategory>

// The category is defined in spotify_activity.cpp, so renaming it there without changing this line
// breaks the link.
Q_DECLARE_LOGGING_CATEGORY(lcStreamingActivity)

namespace qv::profile {

// --- The card.

const QString LiveActivityCardState::openFailedMessage = QStringLiteral(QV_TR_KEY("Impossible d’ouvrir ce direct."));

// The watch of the previous value ends before the new value is parsed, so a value that gives no
// activity leaves the card hidden and without a timer.
void LiveActivityCardState::sync()
{
    stop();
    _activity = QvLiveActivity::parse(value(), now());
    // The elapsed time advances only from a known start; the card keeps going in the background.
    if (_activity)
        watch(_activity->expiresAt(), _activity->startedAt().has_value());
    emit changed();
}

// Every platform but "twitch" gets the second colour, and so does the empty platform of a card
// without an activity.
QString LiveActivityCardState::color() const
{
    return platform() == u"twitch" ? QStringLiteral("#B18BFF") : QStringLiteral("#8FE36D");
}

QString LiveActivityCardState::title() const
{
    if (!_activity)
        return {};
    return _activity->title().isEmpty() ? _activity->channel().name : _activity->title();
}

QString LiveActivityCardState::elapsed() const
{
    return _activity && _activity->startedAt() ? QvLiveActivity::durationText(*_activity->startedAt(), now()) : QString();
}

// Checks the expiry again, since the click can come before the card has noticed it; an activity
// that expires exactly now counts as expired. The activity is forgotten before changed() so that
// shown() is already false when the view reads it.
void LiveActivityCardState::open()
{
    if (!_activity)
        return;
    if (_activity->expiresAt() <= now()) {
        forget();
        stop();
        emit changed();
        return;
    }
    // The desktop opener has one mode (the member's default application for the address): one attempt.
    if (!openProfileLink(QUrl(_activity->channel().url, QUrl::StrictMode)) && mounted())
        emit notice(openFailedMessage, 4000);
}

// --- The settings.

const QString LiveActivitySettingsState::checkingMessage = QStringLiteral(QV_TR_KEY("Vérification des plateformes disponibles…"));
const QString LiveActivitySettingsState::noChannelMessage =
    QStringLiteral(QV_TR_KEY("Ajoutez une connexion Twitch ou Kick avec un lien de chaîne valide pour partager un direct."));
const QString LiveActivitySettingsState::uncheckedMessage =
    QStringLiteral(QV_TR_KEY("Disponibilité non vérifiée. Réessayez avant d’activer le partage."));
const QString LiveActivitySettingsState::unavailableMessage = QStringLiteral(
    QV_TR_KEY("La détection automatique doit être configurée par un administrateur pour vos plateformes. Aucun direct ne sera affiché tant qu’elle ne sera pas disponible."));
const QString LiveActivitySettingsState::availablePrefix = QStringLiteral(QV_TR_KEY("Détection disponible : "));
// status() returns only the prefix; the labels and this ending are separate pieces, so the
// translated texts stay fixed while the list varies.
const QString LiveActivitySettingsState::availableSuffix =
    QStringLiteral(QV_TR_KEY(". Un direct terminé disparaît sous environ 30 secondes."));
const QString LiveActivitySettingsState::enabledMessage = QStringLiteral(QV_TR_KEY("Partage du direct activé."));
const QString LiveActivitySettingsState::disabledMessage = QStringLiteral(QV_TR_KEY("Partage du direct désactivé."));

// With another account, everything held for the former one is dropped. Example: request 3 runs for
// member 7 when member 9 signs in; the number becomes 4, load() takes 5, and the late reply 3 no
// longer matches.
void LiveActivitySettingsState::controllerChanged()
{
    if (isMounted() && signedIn() != _owner) {
        _owner = signedIn();
        ++_requestId;
        _availability.reset();
        // The outdated request will not clear this flag any more, and load() returns at once while
        // it is set.
        _loading = false;
        _saving = false;
        emit changed();
        if (_owner)
            load();
        return;
    }
    // The account is the same, but its connections or its sharing setting may differ, and the
    // getters read both from the controller.
    emit changed();
}

void LiveActivitySettingsState::load()
{
    if (_loading || !_owner || !_controller)
        return;
    const int id = ++_requestId;
    _loading = true;
    emit changed();
    startQuietly(runLoad(*_owner, id), "live-stream platforms", lcStreamingActivity());
}

QCoro::Task<void> LiveActivitySettingsState::runLoad(qint64 owner, int id)
{
    // The state can be destroyed during the wait, so both checks test this pointer before they
    // touch a member.
    const QPointer<LiveActivitySettingsState> self(this);
    const auto mine = [self, owner, id] { return self && self->isMounted() && self->_owner == owner && self->_requestId == id; };
    AccountBinding binding(_controller->server().transport(), owner,
                           [self, owner] { return self && self->isMounted() && self->signedIn() == owner; });
    StreamingActivityApi api(binding);
    try {
        const Json platforms = co_await api.liveStreamPlatforms();
        if (mine()) {
            // A reply that is not an object counts as not checked, which status() tells apart from
            // "no platform available".
            if (platforms.is_object())
                _availability = platforms;
            else
                _availability.reset();
            emit changed();
        }
    } catch (const QvApiException&) {
        // An API error gives no notice: the availability becomes unknown and status() asks the
        // member to try again.
        if (mine())
            _availability.reset();
    } catch (...) {
        // The rethrow skips the end of the method, so the loading flag has to be cleared here too.
        if (mine()) {
            _loading = false;
            emit changed();
        }
        throw;
    }
    if (mine()) {
        _loading = false;
        emit changed();
    }
}

bool LiveActivitySettingsState::hasChannel() const
{
    if (!_controller || !_controller->user())
        return false;
    for (const QvProfileConnection& connection : _controller->user()->profileConnections())
        if (QvLiveChannel::parse(connection.toJson()))
            return true;
    return false;
}

QStringList LiveActivitySettingsState::labels() const
{
    QStringList available;
    if (!_controller || !_controller->user() || !_availability)
        return available;
    for (const QvProfileConnection& connection : _controller->user()->profileConnections()) {
        const auto channel = QvLiveChannel::parse(connection.toJson());
        if (!channel)
            continue;
        const auto flag = _availability->find(toStd(channel->platform));
        // Only a JSON true counts: with {"twitch": true, "kick": "true"} only the Twitch label is
        // added. Two channels with the same label are listed once.
        if (flag != _availability->end() && *flag == true && !available.contains(channel->label()))
            available.append(channel->label());
    }
    return available;
}

QString LiveActivitySettingsState::availableLabels() const
{
    return labels().join(QStringLiteral(", "));
}

// Reads the controller's user and no local copy, so the switch shows the new position only once
// that user has it.
bool LiveActivitySettingsState::on() const
{
    return _controller && _controller->user() && _controller->user()->liveStreamEnabled();
}

// Sharing that is on can be switched off even while loading or without an available platform;
// switching it on needs at least one label.
bool LiveActivitySettingsState::switchEnabled() const
{
    return !_saving && signedIn() && signedIn() == _owner && (on() || (!_loading && !labels().isEmpty()));
}

// The order matters: labels() is also empty while the availability is unknown, so that case must
// be answered before the empty list is taken as "unavailable".
QString LiveActivitySettingsState::status() const
{
    if (_loading)
        return checkingMessage;
    if (!hasChannel())
        return noChannelMessage;
    if (!_availability)
        return uncheckedMessage;
    if (labels().isEmpty())
        return unavailableMessage;
    return availablePrefix;
}

void LiveActivitySettingsState::save(bool on)
{
    const std::optional<qint64> member = signedIn();
    if (!member || _saving || member != _owner)
        return;
    startQuietly(runSave(*member, on), "live-stream sharing", lcStreamingActivity());
}

QCoro::Task<void> LiveActivitySettingsState::runSave(qint64 member, bool on)
{
    StaleGuard mine(this);
    // The save stays valid only while the panel is mounted and the same member is both its owner
    // and signed in.
    mine.require([this, member] { return isMounted() && _owner == member && signedIn() == member; });
    QCoro::Task<void> saving = runBusyStep(
        mine, [this](bool busy) { _saving = busy; emit changed(); }, [this](QString text) { emit notice(text, 4000); },
        [this, mine, on]() -> QCoro::Task<void> {
            QvUser::Changes changes;
            changes.liveStreamEnabled = on;
            // The edit starts from the controller's present user and sets only the sharing field.
            const QvUser edited = _controller->user()->copyWith(changes);
            co_await _controller->saveProfile(edited, QString(), false, true);
            // After a change of account the confirmation is left out, as it would appear to the
            // wrong member.
            if (mine.stillCurrent())
                emit notice(on ? enabledMessage : disabledMessage, 4000);
        });
    co_await saving;
}

} // namespace qv::profile
