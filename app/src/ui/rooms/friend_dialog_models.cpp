/*
 * Backs the dialogs that send a friend request, start a private conversation and create a group.
 * Those that list members take them from the backend's directory and build the entries afresh at
 * each read. Actions run as coroutines; a guard on the dialog is asked after the wait, and
 * `closed` is emitted only when the action succeeded, so a failure leaves the dialog open. The
 * group dialog starts loading the directory when it is made, and ignores ticks and a second
 * creation while one is being saved.
 */
#include "ui/rooms/friend_dialog_models.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "ui/foundation/busy_step.h"
#include "ui/rooms/room_rules.h"

namespace qv::rooms {

namespace {

// The member's username, or the fallback name in the member's language when there is none.
QString shownMemberName(const Json& member)
{
    const QString username = qv::models::textOf(member, "username");
    return username.isEmpty() ? AppLanguage::current().text(memberName(member)) : username;
}

} // namespace

QVariantMap memberEntry(const Json& member, const RoomsBackend* backend, bool withPicture)
{
    const Json& avatar = qv::models::field(member, "avatar_path");
    // Only a JSON string is converted, so a null avatar gives an empty path and with it an empty
    // address.
    const QString path = avatar.is_string() ? QString::fromStdString(avatar.get<std::string>()) : QString();
    return {{QStringLiteral("id"), qvInt(qv::models::field(member, "id"))},
            {QStringLiteral("name"), shownMemberName(member)},
            {QStringLiteral("profileColor"), memberColor(member)},
            {QStringLiteral("avatar"), withPicture && !path.isEmpty() && backend ? backend->mediaUri(path) : QUrl()}};
}

AddFriendDialogModel::AddFriendDialogModel(RoomsBackend* backend, TimedNotice* notice, QObject* parent)
    : QObject(parent), _backend(backend), _notice(notice)
{
}

void AddFriendDialogModel::send(const QString& username)
{
    // `_sending` is set while a request runs, so a second press sends nothing.
    if (!_sending)
        startQuietly(sendRequest(username), "friend request", lcUi());
}

QCoro::Task<void> AddFriendDialogModel::sendRequest(QString username)
{
    if (!_backend)
        co_return;
    const StaleGuard mounted(this);
    // Set only after the request returns, so one that throws leaves it false and the dialog stays
    // open. The step writes to it by reference, which holds because this coroutine waits for the
    // step before it ends.
    bool sent = false;
    QCoro::Task<void> sending = runBusyStep(
        mounted, [this](bool busy) { _sending = busy; emit changed(); }, [this](QString text) { _notice->show(text); },
        [this, username, &sent]() -> QCoro::Task<void> {
            co_await _backend->sendFriendRequestByUsername(username);
            sent = true;
        });
    co_await sending;
    if (mounted.stillCurrent() && sent) {
        _notice->show(QStringLiteral(QV_TR_KEY("Demande d’ami envoyée.")));
        emit closed();
    }
}

StartDirectMessageModel::StartDirectMessageModel(RoomsBackend* backend, TimedNotice* notice, QObject* parent)
    : QObject(parent), _backend(backend), _notice(notice)
{
    // The friends are worked out at each read, so passing on the backend's change is enough to
    // make the view read them again.
    connect(backend, &RoomsBackend::changed, this, &StartDirectMessageModel::changed);
}

QVariantList StartDirectMessageModel::friends() const
{
    QVariantList rows;
    if (_backend) {
        for (const Json& member : friendsOf(_backend->directory()))
            rows.push_back(memberEntry(member, _backend, true));
    }
    return rows;
}

void StartDirectMessageModel::open(qint64 memberId)
{
    startQuietly(start(memberId), "private conversation", lcUi());
}

QCoro::Task<void> StartDirectMessageModel::start(qint64 memberId)
{
    if (!_backend)
        co_return;
    const StaleGuard mounted(this);
    try {
        // A failed request jumps over `closed`: the notice shows and the dialog stays for another
        // choice.
        co_await _backend->startPrivateConversation(memberId);
        if (mounted.stillCurrent())
            emit closed();
    } catch (const QvApiException& failure) {
        if (mounted.stillCurrent())
            _notice->show(failure.message());
    }
}

GroupDialogModel::GroupDialogModel(RoomsBackend* backend, TimedNotice* notice, QObject* parent)
    : QObject(parent), _backend(backend), _notice(notice)
{
    connect(backend, &RoomsBackend::changed, this, &GroupDialogModel::changed);
    startQuietly(load(), "group dialog directory", lcUi());
}

QCoro::Task<void> loadDirectoryFor(QObject* dialog, RoomsBackend* backend, std::function<void()> loaded)
{
    const StaleGuard mounted(dialog);
    // A failed load is passed over in silence and `loaded` still runs, so the loading state ends
    // and the members already in the directory can be shown. Without a backend nothing is awaited.
    try {
        if (backend)
            co_await backend->loadDirectory();
    } catch (const QvApiException&) {
    }
    // `loaded` works on the dialog's own fields and must not run once the dialog is gone.
    if (mounted.stillCurrent())
        loaded();
}

QVariantList tickableMembers(const RoomsBackend* backend, const QList<qint64>& selection, bool withPresence)
{
    QVariantList rows;
    if (!backend)
        return rows;
    for (const Json& member : groupCandidates(backend->directory())) {
        QVariantMap row = memberEntry(member, backend, false);
        if (withPresence) {
            const QString presence = qv::models::textOf(member, "presence_status");
            row.insert(QStringLiteral("presence"), presence.isEmpty() ? QStringLiteral("offline") : presence);
        }
        row.insert(QStringLiteral("ticked"), selection.contains(row.value(QStringLiteral("id")).toLongLong()));
        rows.push_back(row);
    }
    return rows;
}

void tickMember(QList<qint64>& selection, qint64 memberId, bool ticked)
{
    // A tick adds an id at most once: with 4 and 7 selected, ticking 7 again changes nothing and
    // unticking 4 leaves 7.
    if (ticked && !selection.contains(memberId))
        selection.push_back(memberId);
    else if (!ticked)
        selection.removeAll(memberId);
}

QCoro::Task<void> GroupDialogModel::load()
{
    return loadDirectoryFor(this, _backend, [this] { _loading = false; emit changed(); });
}

QVariantList GroupDialogModel::members() const
{
    return tickableMembers(_backend, _selection, false);
}

void GroupDialogModel::setTicked(qint64 memberId, bool ticked)
{
    // The selection stays as it is while the group is being created from it.
    if (_saving)
        return;
    tickMember(_selection, memberId, ticked);
    emit changed();
}

void GroupDialogModel::create(const QString& name)
{
    if (_saving)
        return;
    if (!groupInputAccepted(name, _selection)) {
        _notice->show(groupInputNotice);
        return;
    }
    startQuietly(save(name), "group creation", lcUi());
}

QCoro::Task<void> GroupDialogModel::save(QString name)
{
    if (!_backend)
        co_return;
    const StaleGuard mounted(this);
    // As in `sendRequest`, true only after the backend's call has returned.
    bool created = false;
    QCoro::Task<void> saving = runBusyStep(
        mounted, [this](bool busy) { _saving = busy; emit changed(); }, [this](QString text) { _notice->show(text); },
        [this, name, &created]() -> QCoro::Task<void> {
            co_await _backend->createGroup(name, _selection);
            created = true;
        });
    co_await saving;
    if (mounted.stillCurrent() && created)
        emit closed();
}

} // namespace qv::rooms
