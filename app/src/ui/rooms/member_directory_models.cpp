/*
 * Holds the state behind three dialogs: creating a public room, listing members with what can be
 * done to each, and banning an account. A view calls a plain method, which checks the input and
 * starts a coroutine; the coroutine awaits the backend and then reports through signals. The
 * dialog can be destroyed during an await, so a StaleGuard taken beforehand is asked before
 * members are touched again. The directory does not ban by itself: it emits a small member map,
 * from which the ban dialog's model is built.
 */
#include "ui/rooms/member_directory_models.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "core/text_cut.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "ui/foundation/busy_step.h"
#include "ui/rooms/friend_dialog_models.h"
#include "ui/rooms/room_rules.h"

#include <QHash>

namespace qv::rooms {

namespace {

const QString publicRoomNameNotice = QStringLiteral(QV_TR_KEY("Le nom du salon doit contenir au moins 2 caractères."));
const QString publicRoomMembersNotice = QStringLiteral(QV_TR_KEY("Sélectionnez au moins un membre pour le salon privé."));
// Both the mode setter and the check before creation compare against this one string, so they
// cannot drift apart.
const QString whitelistMode = QStringLiteral("whitelist");

// Labels are decoded as UTF-8 because keys such as "Écrire" have accents, which Latin-1 would
// garble; control and icon names are plain ASCII. Menu entries pass an empty icon.
QVariantMap directoryControl(const char* control, const char* label, const char* icon)
{
    return {{QStringLiteral("control"), QLatin1String(control)},
            {QStringLiteral("label"), QString::fromUtf8(label)},
            {QStringLiteral("icon"), QLatin1String(icon)}};
}

bool isSiteAdmin(const RoomsBackend* backend)
{
    // A destroyed backend or a missing user counts as no administrator, so the ban entries stay
    // hidden.
    const std::optional<QvUser> user = backend ? backend->user() : std::nullopt;
    return user && user->role() == u"admin";
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Public room creation

PublicRoomDialogModel::PublicRoomDialogModel(RoomsBackend* backend, TimedNotice* notice, bool official, QObject* parent)
    : QObject(parent), _backend(backend), _notice(notice), _official(official)
{
    // The rows are computed on each read, not stored, so a backend change has to be passed on for
    // the view to read them again.
    connect(backend, &RoomsBackend::changed, this, &PublicRoomDialogModel::changed);
    startQuietly(load(), "public room dialog directory", lcUi());
}

QCoro::Task<void> PublicRoomDialogModel::load()
{
    return loadDirectoryFor(this, _backend, [this] { _loading = false; emit changed(); });
}

QVariantList PublicRoomDialogModel::members() const
{
    return tickableMembers(_backend, _selection, true);
}

void PublicRoomDialogModel::setAccessMode(const QString& mode)
{
    // An official room ignores the call, which keeps its mode at the initial "public" and lets it
    // pass the member check in create().
    if (_saving || _official)
        return;
    _accessMode = mode == whitelistMode ? whitelistMode : QStringLiteral("public");
    // The ticks go even when the same mode is set again: choosing "whitelist" twice leaves nobody
    // ticked.
    _selection.clear();
    emit changed();
}

void PublicRoomDialogModel::setTicked(qint64 memberId, bool ticked)
{
    if (_saving || memberId < 1)
        return;
    tickMember(_selection, memberId, ticked);
    emit changed();
}

void PublicRoomDialogModel::create(const QString& name)
{
    if (_saving)
        return;
    // Spaces around the name do not count: "  A " trims to one character and is refused. The name
    // still goes to save() as typed.
    if (qv::codePointCount(name.trimmed()) < 2) {
        _notice->show(publicRoomNameNotice);
        return;
    }
    if (_accessMode == whitelistMode && _selection.isEmpty()) {
        _notice->show(publicRoomMembersNotice);
        return;
    }
    startQuietly(save(name), "public room creation", lcUi());
}

// The name is taken by value because the coroutine can outlive the caller's string.
QCoro::Task<void> PublicRoomDialogModel::save(QString name)
{
    if (!_backend)
        co_return;
    const StaleGuard mounted(this);
    // Set only once the backend call has returned without throwing, so a refusal leaves it false.
    // The inner coroutine writes to it by reference, which holds because this frame waits for that
    // coroutine before ending.
    bool created = false;
    // An official room is open to everyone: no member list.
    const QString mode = _official ? QStringLiteral("public") : _accessMode;
    const QList<qint64> members = _official ? QList<qint64>() : _selection;
    // The controller refuses an ordinary room past the creation limit before sending anything.
    QCoro::Task<void> saving = runBusyStep(
        mounted, [this](bool busy) { _saving = busy; emit changed(); }, [this](QString text) { _notice->show(text); },
        [this, name, mode, members, &created]() -> QCoro::Task<void> {
            co_await _backend->createPublicRoom(name, mode, members, _official);
            created = true;
        });
    co_await saving;
    // The guard comes first, since emitting on a destroyed dialog would be undefined. A refusal
    // skips the signal and the typed input stays on screen.
    if (mounted.stillCurrent() && created)
        emit closed();
}

// ---------------------------------------------------------------------------------------------------------
// Member directory

DirectoryControls directoryControls(const Json& member, bool siteAdmin)
{
    // For example, a member with "incoming" and a ban date, seen by an administrator, gets the
    // buttons write and accept, and the menu block, unban, ban, permaban.
    const QString relationship = qv::models::textOf(member, "relationship");
    DirectoryControls controls;
    const QVariantMap write = directoryControl("write", QV_TR_KEY("Écrire"), "chat");
    // Both blocked cases return early, so they get no menu and no ban entries, even for an
    // administrator. "blocked" keeps the unblock button, "blocked_by" has none.
    if (relationship == u"blocked") {
        controls.buttons = {directoryControl("unblock", QV_TR_KEY("Débloquer"), "lock-open")};
        return controls;
    }
    if (relationship == u"blocked_by")
        return controls;
    controls.buttons = {write};
    // An empty relationship is treated like "none". A value that no branch knows adds no second
    // button, but the member can still be written to and blocked.
    if (relationship.isEmpty() || relationship == u"none")
        controls.buttons.push_back(directoryControl("add", QV_TR_KEY("Ajouter"), "person-add"));
    else if (relationship == u"friends" || relationship == u"outgoing")
        controls.buttons.push_back(directoryControl("remove", QV_TR_KEY("Retirer"), "person-remove"));
    else if (relationship == u"incoming")
        controls.buttons.push_back(directoryControl("accept", QV_TR_KEY("Accepter"), "check"));
    controls.menu = true;
    controls.menuEntries = {directoryControl("block", QV_TR_KEY("Bloquer"), "")};
    if (siteAdmin) {
        if (!qv::models::textOf(member, "banned_until").isEmpty())
            controls.menuEntries.push_back(directoryControl("unban", QV_TR_KEY("Lever le ban"), ""));
        controls.menuEntries.push_back(directoryControl("ban", QV_TR_KEY("Bannir temporairement"), ""));
        controls.menuEntries.push_back(directoryControl("permaban", QV_TR_KEY("Bannir définitivement"), ""));
    }
    return controls;
}

DirectoryDialogModel::DirectoryDialogModel(RoomsBackend* backend, TimedNotice* notice, QObject* parent)
    : QObject(parent), _backend(backend), _notice(notice)
{
    // The backend's changed signal is not connected here: the rows refresh when loading ends,
    // after a successful action and when the ban dialog closes.
    startQuietly(load(), "member directory", lcUi());
}

QCoro::Task<void> DirectoryDialogModel::load()
{
    return loadDirectoryFor(this, _backend, [this] { _loading = false; emit changed(); });
}

QVariantList DirectoryDialogModel::members() const
{
    QVariantList rows;
    if (!_backend)
        return rows;
    // Read once per rebuild, so each row is built for the same role.
    const bool admin = isSiteAdmin(_backend);
    for (const Json& member : _backend->directory()) {
        if (!member.is_object())
            continue;
        QVariantMap row = memberEntry(member, _backend, true);
        const QString username = qv::models::textOf(member, "username");
        // The menu's tooltip names the member, or "ce membre" without a name.
        row.insert(QStringLiteral("menuName"), username);
        row.insert(QStringLiteral("label"), relationshipLabel(qv::models::textOf(member, "relationship")));
        const DirectoryControls controls = directoryControls(member, admin);
        row.insert(QStringLiteral("buttons"), controls.buttons);
        row.insert(QStringLiteral("menu"), controls.menu);
        row.insert(QStringLiteral("menuEntries"), controls.menuEntries);
        row.insert(QStringLiteral("bannedUntil"), qv::models::textOf(member, "banned_until"));
        rows.push_back(row);
    }
    return rows;
}

// Returns a copy, so the result stays valid if the directory is replaced later.
std::optional<Json> DirectoryDialogModel::memberOf(qint64 memberId) const
{
    if (!_backend)
        return std::nullopt;
    for (const Json& member : _backend->directory()) {
        if (member.is_object() && qvInt(qv::models::field(member, "id")) == memberId)
            return member;
    }
    return std::nullopt;
}

void DirectoryDialogModel::act(qint64 memberId, const QString& control)
{
    // Bans need a duration or a confirmation first, so they leave through a signal. If the member
    // has left the list, the map holds just the id and the ban dialog falls back to "ce membre".
    if (control == u"ban" || control == u"permaban") {
        const std::optional<Json> member = memberOf(memberId);
        QVariantMap entry{{QStringLiteral("id"), memberId}};
        if (member)
            entry.insert(QStringLiteral("username"), qv::models::textOf(*member, "username"));
        emit banRequested(entry, control == u"permaban");
        return;
    }
    startQuietly(run(memberId, control), "member directory action", lcUi());
}

QCoro::Task<void> DirectoryDialogModel::run(qint64 memberId, QString control)
{
    // Translates the view's control names to the backend's action names: "add" becomes
    // "friend_request". A new friend control needs an entry here, or run() ignores it.
    static const QHash<QString, QString> friendActions = {
        {QStringLiteral("add"), QStringLiteral("friend_request")},   {QStringLiteral("accept"), QStringLiteral("accept_friend")},
        {QStringLiteral("remove"), QStringLiteral("remove_friend")}, {QStringLiteral("unblock"), QStringLiteral("unblock_member")},
        {QStringLiteral("block"), QStringLiteral("block_member")},
    };
    if (!_backend)
        co_return;
    const StaleGuard mounted(this);
    try {
        // Writing closes the directory, so the rows are not refreshed on this path.
        if (control == u"write") {
            co_await _backend->startPrivateConversation(memberId);
            if (mounted.stillCurrent())
                emit closed();
            co_return;
        }
        // An unknown control ends the coroutine without a request or a signal.
        if (control == u"unban")
            co_await _backend->clearUserBan(memberId);
        else if (friendActions.contains(control))
            co_await _backend->friendAction(friendActions.value(control), memberId);
        else
            co_return;
        if (mounted.stillCurrent())
            emit changed();
    } catch (const QvApiException& failure) {
        // If the dialog has gone, the refusal is dropped. Other exception types are not caught
        // here and leave the coroutine.
        if (mounted.stillCurrent())
            _notice->show(failure.message());
    }
}

// ---------------------------------------------------------------------------------------------------------
// Account ban

MemberBanDialogModel::MemberBanDialogModel(RoomsBackend* backend, TimedNotice* notice, const QVariantMap& member,
                                           bool permanent, QObject* parent)
    : QObject(parent), _backend(backend), _notice(notice), _memberId(member.value(QStringLiteral("id")).toLongLong()),
      _username(member.value(QStringLiteral("username")).toString()), _permanent(permanent)
{
}

QString MemberBanDialogModel::memberName() const
{
    return _username.isEmpty() ? QStringLiteral(QV_TR_KEY("ce membre")) : _username;
}

void MemberBanDialogModel::setHours(int hours)
{
    // Setting the current value emits nothing, so a two-way binding in the view settles at once.
    if (_saving || hours == _hours)
        return;
    // Only offered durations are accepted: 48 matches no choice, so the previous value stays.
    for (const QVariant& choice : durations()) {
        if (choice.toMap().value(QStringLiteral("hours")).toInt() == hours) {
            _hours = hours;
            emit changed();
            return;
        }
    }
}

QVariantList MemberBanDialogModel::durations() const
{
    const auto choice = [](int hours, const char* label) {
        return QVariantMap{{QStringLiteral("hours"), hours}, {QStringLiteral("label"), QString::fromUtf8(label)}};
    };
    // Days are given in hours: 3 × 24 = 72, 7 × 24 = 168, 30 × 24 = 720. The default of 24 must
    // remain among them for the view to show it as chosen.
    return {choice(1, QV_TR_KEY("1 heure")), choice(24, QV_TR_KEY("24 heures")), choice(72, QV_TR_KEY("3 jours")),
            choice(168, QV_TR_KEY("7 jours")), choice(720, QV_TR_KEY("30 jours"))};
}

void MemberBanDialogModel::confirm(const QString& reason)
{
    if (!_saving)
        startQuietly(save(reason), "account ban", lcUi());
}

QCoro::Task<void> MemberBanDialogModel::save(QString reason)
{
    // Checked again although confirm() did so, because save() is public and can be started
    // directly.
    if (!_backend || _saving)
        co_return;
    const StaleGuard mounted(this);
    bool saved = false;
    QCoro::Task<void> saving = runBusyStep(
        mounted, [this](bool busy) { _saving = busy; emit changed(); }, [this](QString text) { _notice->show(text); },
        [this, reason, &saved]() -> QCoro::Task<void> {
            // A permanent ban sends 1 hour; the request trims the reason.
            const qint64 hours = _permanent ? 1 : _hours;
            // The mode carries the permanence; the hours alone would read as a short ban.
            const QString mode = _permanent ? QStringLiteral("permanent") : QStringLiteral("temporary");
            // A reason longer than 255 code points is shortened, not refused.
            QCoro::Task<void> banning = _backend->setUserBan(_memberId, hours, mode, qv::cutCodePoints(reason, reasonMaxLength));
            co_await std::move(banning);
            saved = true;
        });
    co_await saving;
    if (mounted.stillCurrent() && saved)
        emit closed();
}

} // namespace qv::rooms
