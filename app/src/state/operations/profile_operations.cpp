#include "state/operations/profile_operations.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "l10n/translation_key.h"
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "state/operations/operation_support.h"

namespace qv {

namespace {

const QString accountChangedMessage = QStringLiteral(QV_TR_KEY("Le compte actif a changé."));

} // namespace

QCoro::Task<void> ProfileOperations::changePresence(QString status)
{
    if (!_app.session())
        co_return;
    // The session is the member and its generation: only their reply is applied.
    const StaleGuard current = _app.currentGuard();
    co_await _app.server().account.setPresence(status);
    if (!current.stillCurrent())
        co_return;
    Session& session = *_app.session();
    session.updateMember(session.member().copyWith({.presenceStatus = status}));
    _app.sessionChanged();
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
    const std::optional<QString> password =
        currentPassword.isEmpty() ? std::nullopt : std::optional<QString>(currentPassword);
    const QvUser member = co_await reported(
        _app, _app.server().account.updateProfile(std::move(edited), password, updateConnections, updateLiveActivity));
    if (!current.stillCurrent())
        co_return;
    _app.session()->updateMember(member);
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
    AccountApi account(binding);
    QvUser reply;
    try {
        reply = co_await account.setProfileTheme(std::move(theme), memberId);
    } catch (const QvApiException& error) {
        if (!current.stillCurrent())
            throw QvApiException(accountChangedMessage);
        _app._handleError(error);
        throw;
    }
    if (!current.stillCurrent())
        throw QvApiException(accountChangedMessage);
    QvUser::Changes changes;
    changes.profileTheme = reply.profileTheme();
    Session& session = *_app.session();
    session.updateMember(session.member().copyWith(changes));
    _app.sessionChanged();
}

} // namespace qv
