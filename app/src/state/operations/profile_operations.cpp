/*
 * Changes the signed-in member's record on the server and carries the reply into the session. The
 * account methods take a guard, await their call and touch the session only if the guard still
 * holds, then announce the change with sessionChanged. The message font and size follow another
 * path: the controller holds them, and a preference file per account keeps them between sessions.
 */
#include "state/operations/profile_operations.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "l10n/translation_key.h"
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "services/preferences/preference_file.h"
#include "state/operations/operation_support.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

const QString accountChangedMessage = QStringLiteral(QV_TR_KEY("Le compte actif a changé."));

// One file per account, no version key and no size cap; replaced through a sibling and a rename like every
// preference file, so a crash during a write never leaves half a document.
prefs::PreferenceFile messageDisplayFile(qint64 userId, prefs::AppSupportFolder& folder, Clock& clock)
{
    prefs::PreferenceFileRules rules;
    rules.fileName = QStringLiteral("message-display-%1.json").arg(userId);
    rules.sizeCap = std::numeric_limits<qint64>::max();
    return prefs::PreferenceFile(std::move(rules), folder, clock);
}

} // namespace

QCoro::Task<void> ProfileOperations::changePresence(QString status)
{
    if (!_app.session())
        co_return;
    // The session is the member and its generation: only their reply is applied.
    const StaleGuard current = _app.currentGuard();
    // Awaited without reported, unlike unlinkDiscord or saveProfile: a refusal goes to the caller
    // and does not pass through _handleError.
    co_await _app.server().account.setPresence(status);
    if (!current.stillCurrent())
        co_return;
    Session& session = *_app.session();
    // The copy starts from the member as it is after the wait, so other fields changed during the
    // call are kept.
    session.updateMember(session.member().copyWith({.presenceStatus = status}));
    _app.sessionChanged();
    // Not awaited: the presence change is complete without the scan.
    startQuietly(_app.gameActivity().refresh(), "game activity refresh", lcState());
}

QCoro::Task<void> ProfileOperations::unlinkDiscord()
{
    const StaleGuard current = _app.currentGuard();
    const QvUser member = co_await reported(_app, _app.server().account.unlinkDiscord());
    if (!current.stillCurrent())
        co_return;
    _app.session()->updateMember(member);
    _app.sessionChanged();
}

QCoro::Task<void> ProfileOperations::uploadProfileMedia(QString filePath, bool avatar)
{
    const StaleGuard current = _app.currentGuard();
    const QvUser reply = co_await reported(_app, _app.server().account.uploadProfileMedia(filePath, avatar));
    if (!current.stillCurrent())
        co_return;
    // Only one field is set, so copyWith leaves everything else in the current member alone,
    // whatever the reply holds.
    QvUser::Changes changes;
    if (avatar)
        changes.avatarPath = reply.avatarPath();
    else
        changes.bannerPath = reply.bannerPath();
    Session& session = *_app.session();
    session.updateMember(session.member().copyWith(changes));
    _app.sessionChanged();
}

QCoro::Task<void> ProfileOperations::saveProfile(QvUser edited, QString currentPassword, bool updateConnections,
                                                 bool updateLiveActivity)
{
    const StaleGuard current = _app.currentGuard();
    // An empty field means that no password was entered. It is passed as nullopt, so the call can
    // tell it from a given password.
    const std::optional<QString> password =
        currentPassword.isEmpty() ? std::nullopt : std::optional<QString>(currentPassword);
    const QvUser member = co_await reported(
        _app, _app.server().account.updateProfile(std::move(edited), password, updateConnections, updateLiveActivity));
    if (!current.stillCurrent())
        co_return;
    _app.session()->updateMember(member);
    // The member is replaced before these calls, so whatever they read from the session is the
    // saved profile.
    _app._onGameActivityChanged();
    _app.sessionChanged();
    startQuietly(_app.gameActivity().refresh(), "game activity refresh", lcState());
}

QCoro::Task<void> ProfileOperations::saveProfileTheme(std::optional<QvProfileTheme> theme)
{
    if (_app.isDisposed() || !_app.session())
        throw QvApiException(accountChangedMessage);
    const StaleGuard current = _app.currentGuard();
    const qint64 memberId = _app.session()->member().id();
    // Every request of this client names the member and stops once the account or session has changed.
    AccountBinding binding(_app.server().transport(), memberId, [current] { return current.stillCurrent(); });
    // An API object for this one request. It and its binding live in the coroutine's frame and so
    // outlast the awaited call.
    AccountApi account(binding);
    QvUser reply;
    try {
        reply = co_await account.setProfileTheme(std::move(theme), memberId);
    } catch (const QvApiException& error) {
        // With another session in place the original error no longer matters: it becomes the
        // account message and skips _handleError, which would act on the new session.
        if (!current.stillCurrent())
            throw QvApiException(accountChangedMessage);
        _app._handleError(error);
        throw;
    }
    // A late reply is an error here, where the other methods return silently, so the caller does
    // not take the theme for applied.
    if (!current.stillCurrent())
        throw QvApiException(accountChangedMessage);
    QvUser::Changes changes;
    changes.profileTheme = reply.profileTheme();
    Session& session = *_app.session();
    session.updateMember(session.member().copyWith(changes));
    _app.sessionChanged();
}

QCoro::Task<void> ProfileOperations::restoreMessageDisplayPreferences()
{
    AppController& app = _app;
    if (!app._session)
        co_return;
    const StaleGuard guard(app._session.get());
    prefs::PreferenceFile file = messageDisplayFile(app._session->member().id(), app._folder, app._clock);
    const std::optional<Json> document = co_await file.readDocument();
    if (!guard.stillCurrent() || !document || !document->is_object())
        co_return;
    // A missing key takes its default, but a key of the wrong type rejects the whole document:
    // {"font_size": "16"} changes neither the size nor the family.
    const Json size = document->contains("font_size") ? (*document)["font_size"] : Json(14.0);
    const Json family = document->contains("font_family") ? (*document)["font_family"] : Json("system");
    if (!size.is_number() || !family.is_string())
        co_return;
    const double value = size.get<double>();
    if (!std::isfinite(value))
        co_return;
    // Both values are assigned only after every check has passed, and without notify(); a stored
    // 30 becomes 22 and a stored 8 becomes 11.
    app._messageFontSize = std::clamp(value, 11.0, 22.0);
    const QString name = toQString(family);
    app._messageFontFamily = AppController::messageFontFamilies.contains(name) ? name : QStringLiteral("system");
}

QCoro::Task<void> ProfileOperations::setMessageDisplayPreferences(QString family, double size)
{
    AppController& app = _app;
    // std::clamp would let a NaN through and turn infinity into 22, so sizes that are not finite
    // are caught first and become 14.
    app._messageFontSize = std::isfinite(size) ? std::clamp(size, 11.0, 22.0) : 14.0;
    app._messageFontFamily = AppController::messageFontFamilies.contains(family) ? family : QStringLiteral("system");
    // Announced before the write, so the new font shows at once even if the file cannot be
    // written. Without a session the values stay in the controller only.
    app.notify();
    if (!app._session)
        co_return;
    co_await writeMessageDisplayPreferences();
}

QCoro::Task<void> ProfileOperations::writeMessageDisplayPreferences()
{
    AppController& app = _app;
    if (!app._session)
        co_return;
    // The values and the account id are both read before the first suspension, so an account
    // change during the write cannot mix two members' settings.
    const Json document = {{"font_size", app._messageFontSize}, {"font_family", toStd(app._messageFontFamily)}};
    prefs::PreferenceFile file = messageDisplayFile(app._session->member().id(), app._folder, app._clock);
    try {
        co_await file.write(document);
    } catch (...) {
        // A preference that cannot be written keeps its value for this session; the screen has nothing to show.
    }
}

} // namespace qv
