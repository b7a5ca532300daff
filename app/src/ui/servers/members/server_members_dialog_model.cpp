/*
 * Loads the members of one server, shows them as grouped rows and turns menu choices into
 * requests. A reload stores the reply and rebuilds the rows; the grants found in each member's own
 * fields decide whether its row has a menu and what that menu offers. A choice is matched against
 * the menu again, then opens a question or another dialog, or starts a coroutine that sends the
 * action and reloads. These coroutines can outlive the dialog, so they hold a guarded pointer and
 * test it, with the dialog's state, after waiting and before touching the dialog.
 */
#include "ui/servers/members/server_members_dialog_model.h"

#include "core/detached_task.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "models/server_member_roles.h"
#include "services/api/qv_api_exception.h"

#include <QPointer>

using qv::Json;
using qv::models::field;
using qv::models::textOf;
using qv::servers::moderationMemberId;

namespace {

// Holds the key, not the translated text: the lookup happens when the question is asked, in the
// language then in use.
const QString kMembersRemoveText =
    QStringLiteral(QV_TR_KEY("Le membre sera retiré de ce serveur uniquement. Il pourra revenir avec une nouvelle invitation."));

// A null username becomes the translated word for a member; an empty one that is not null is kept.
QString memberNameOf(const Json& member)
{
    const Json& name = field(member, "username");
    return name.is_null() ? qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Membre"))) : qvTextForm(name);
}

// Clears the busy flag when the action ends, however it ends, while the dialog is still current.
struct MembersBusyReset
{
    // Guarded because the coroutine that owns this object can end after the dialog is destroyed.
    // The callback dereferences the dialog without a test of its own, so the destructor tests
    // first.
    QPointer<ServerMembersDialogModel> dialog;
    std::function<void()> reset;
    ~MembersBusyReset()
    {
        if (dialog && dialog->current())
            reset();
    }
};

} // namespace

// The values of a row are matched to these names by position, so a new or moved name needs the
// same change in both push_back calls of show().
ServerMemberRowsModel::ServerMemberRowsModel(QObject* parent)
    : qv::KeyedListModel({"kind", "title", "subtitle", "chips", "trailing", "memberId", "avatarName", "avatarColor",
                          "avatarSource"},
                         parent)
{
}

// Builds the complete list before handing it over once. A member's key holds its id alone, so
// member 42 stays "member:42" through a change of name, role or group.
void ServerMemberRowsModel::show(const std::vector<Json>& rows, const std::function<QString(const Json&)>& trailing,
                                 const std::function<QUrl(const QString&)>& pictureSource)
{
    std::vector<Row> next;
    QSet<QString> headings;
    for (const Json& row : rows) {
        if (qvBool(field(row, "_role_heading"))) {
            const QString name = textOf(row, "role_name");
            QString key = QStringLiteral("heading:") + name + QLatin1Char(':') + textOf(row, "role_color");
            // Two roles can share a name and a colour, but keys must differ. With two headings
            // "Modo" in "#f00", the first is "heading:Modo:#f00" and the second gets a trailing
            // "+".
            while (headings.contains(key))
                key += QLatin1Char('+');
            headings.insert(key);
            // A heading has no member, so its id is 0 and its picture is empty; the role's colour
            // travels in the avatarColor slot. A role "Modo" with a count of 3 is titled "Modo —
            // 3".
            next.push_back({key,
                            {QStringLiteral("heading"),
                             qv::servers::shownRoleName(name) + QStringLiteral(" — ") + qvTextForm(field(row, "count")),
                             QString(), QVariantList(), QString(), qint64(0), QString(), textOf(row, "role_color"),
                             QUrl()}});
            continue;
        }
        const qint64 id = moderationMemberId(row);
        const QVariantList chips = qv::servers::serverRoleChips(row);
        // The subtitle stands in for missing chips: with at least one chip it stays empty, even
        // for the founder.
        const QString subtitle = !chips.isEmpty() ? QString()
                                 : textOf(row, "role") == u"owner" ? qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Fondateur")))
                                                                   : qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Membre")));
        const Json& color = field(row, "profile_color");
        const QString avatarPath = textOf(row, "avatar_path");
        // pictureSource may hold no function, and calling it then would throw, so it is tested
        // first; the row gets an empty URL instead.
        next.push_back({QStringLiteral("member:%1").arg(id),
                        {QStringLiteral("member"), memberNameOf(row), subtitle, chips, trailing(row), id, memberNameOf(row),
                         color.is_null() ? QStringLiteral("#7c8cff") : qvTextForm(color),
                         avatarPath.isEmpty() || !pictureSource ? QUrl() : pictureSource(avatarPath)}});
    }
    applyRows(std::move(next));
}

ServerMembersDialogModel::ServerMembersDialogModel(std::shared_ptr<const ServerModerationAccess> access, qint64 serverId,
                                                   QObject* parent)
    : ServerModerationDialog(std::move(access), false, parent), _serverId(serverId)
{
    // The rows' labels follow the interface language.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ServerMembersDialogModel::rebuild);
    qv::startDetached(reload());
}

// The pointer leads into _members and is valid only until a reload replaces that list. Null means
// that the id is not listed.
const Json* ServerMembersDialogModel::memberById(qint64 id) const
{
    for (const Json& member : _members)
        if (moderationMemberId(member) == id)
            return &member;
    return nullptr;
}

// With moderation off, the key is ignored and the single grant "can_moderate" decides: removal and
// ban are then offered together or not at all.
bool ServerMembersDialogModel::may(const Json& member, const char* key) const
{
    return qvBool(field(member, _access->moderationEnabled() ? key : "can_moderate"));
}

// The order of the tests matters: a founder looking at their own row gets the founder's label, not
// "Vous". "menu" is an untranslated token that menuEntries() compares with, while the other two
// results are texts to show.
QString ServerMembersDialogModel::trailing(const Json& member) const
{
    if (textOf(member, "role") == u"owner")
        return qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Créateur")));
    if (qvInt(field(member, "id")) == _owner)
        return qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Vous")));
    const bool moderation = _access->moderationEnabled();
    bool menu = qvBool(field(member, "can_assign_roles")) || may(member, "can_kick") || may(member, "can_ban") ||
                qvBool(field(member, "can_change_function"));
    // These grants count only while moderation is enabled.
    for (const char* key : {"can_view_infractions", "can_manage_infractions", "can_mute", "can_deafen", "can_disconnect"})
        menu = menu || (moderation && qvBool(field(member, key)));
    return menu ? QStringLiteral("menu") : QString();
}

QVariantList ServerMembersDialogModel::entriesFor(const Json& member) const
{
    // The value is the fixed token that choose() compares with; only the label is translated.
    const auto entry = [](const char* value, const QString& key) {
        return QVariantMap{{QStringLiteral("value"), QString::fromLatin1(value)},
                           {QStringLiteral("label"), qv::servers::moderationText(key)}};
    };
    const bool moderation = _access->moderationEnabled();
    // A channel id of 0 or less means not in voice, which hides the three voice entries whatever
    // the grants say.
    const bool inVoice = qvInt(field(member, "voice_channel_id")) > 0;
    QVariantList entries;
    if (qvBool(field(member, "can_assign_roles")))
        entries << entry("custom_roles", QStringLiteral(QV_TR_KEY("Définir les rôles")));
    if (qvBool(field(member, "can_change_function")))
        entries << entry("admin", QStringLiteral(QV_TR_KEY("Passer administrateur"))) << entry("moderator", QStringLiteral(QV_TR_KEY("Passer modérateur")))
                << entry("member", QStringLiteral(QV_TR_KEY("Passer membre")));
    if (may(member, "can_kick"))
        entries << entry("remove", QStringLiteral(QV_TR_KEY("Retirer du serveur")));
    if (may(member, "can_ban"))
        entries << entry("ban", QStringLiteral(QV_TR_KEY("Bannir du serveur")));
    if (moderation && (qvBool(field(member, "can_view_infractions")) || qvBool(field(member, "can_manage_infractions"))))
        entries << entry("infractions", QStringLiteral(QV_TR_KEY("Casier de ce serveur")));
    if (moderation && inVoice && qvBool(field(member, "can_mute")))
        entries << entry("voice_mute", qvBool(field(member, "server_muted")) ? QStringLiteral(QV_TR_KEY("Rétablir le micro"))
                                                                             : QStringLiteral(QV_TR_KEY("Couper le micro")));
    if (moderation && inVoice && qvBool(field(member, "can_deafen")))
        entries << entry("voice_deafen", qvBool(field(member, "server_deafened")) ? QStringLiteral(QV_TR_KEY("Retirer la sourdine"))
                                                                                 : QStringLiteral(QV_TR_KEY("Mettre en sourdine")));
    if (moderation && inVoice && qvBool(field(member, "can_disconnect")))
        entries << entry("voice_disconnect", QStringLiteral(QV_TR_KEY("Expulser du vocal")));
    return entries;
}

QVariantList ServerMembersDialogModel::menuEntries(qint64 memberId) const
{
    const Json* member = memberById(memberId);
    // One's own row and the founder's never have a menu, whatever the server grants on them.
    if (!member || trailing(*member) != u"menu")
        return {};
    return entriesFor(*member);
}

// When the server has left the controller's list, an object with just the id is returned, so the
// dialog that receives it can still read "id".
Json ServerMembersDialogModel::serverEntry() const
{
    for (const Json& server : _access->servers())
        if (qvInt(field(server, "id")) == _serverId)
            return server;
    return Json{{"id", _serverId}};
}

// Works from the stored members without a request, which is enough when only the language changed.
void ServerMembersDialogModel::rebuild()
{
    _rows.show(groupedServerMemberRows(_members), [this](const Json& m) { return trailing(m); }, _access->mediaSource);
    emit changed();
}

QCoro::Task<void> ServerMembersDialogModel::reload()
{
    QPointer<ServerMembersDialogModel> self(this);
    // Numbers each load so that only the latest one counts. If load 1 answers after load 2 has
    // started, 1 no longer equals _loads and its reply or error is dropped.
    const int load = ++_loads;
    Json fields{{"server_id", _serverId}};
    try {
        const Json reply = co_await send(QStringLiteral("server_members"), std::move(fields));
        if (!self || !self->current() || load != self->_loads)
            co_return;
        self->_members = qv::models::mapList(field(reply, "members"));
        self->_state = QStringLiteral("loaded");
        self->rebuild();
    } catch (const std::exception&) {
        // A failure asks only that the dialog is shown, not current: a first load refused because
        // the session moved ends in "failed" instead of staying at "loading". The members and rows
        // already there are left alone.
        if (!self || !self->shown() || load != self->_loads)
            co_return;
        self->_state = QStringLiteral("failed");
        emit self->changed();
    }
}

void ServerMembersDialogModel::choose(qint64 memberId, const QString& value)
{
    const Json* found = memberById(memberId);
    if (!found)
        return;
    // The menu is worked out again from the present data, so an entry that a reload has withdrawn
    // since the menu opened does nothing.
    bool listed = false;
    for (const QVariant& entry : menuEntries(memberId))
        listed = listed || entry.toMap().value(QStringLiteral("value")).toString() == value;
    if (!listed)
        return;
    // Copied because found points into _members, which a reload replaces.
    const Json member = *found;
    if (value == u"custom_roles") {
        qv::startDetached(editRoles(member));
    } else if (value == u"admin" || value == u"moderator" || value == u"member") {
        qv::startDetached(changeFunction(memberId, value));
    } else if (value == u"remove") {
        if (_busy || !current())
            return;
        ask({{QStringLiteral("title"), qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Exclure ce membre du serveur ?")))},
             {QStringLiteral("text"), qv::servers::moderationText(kMembersRemoveText)},
             {QStringLiteral("confirm"), qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Exclure")))}},
            [this, memberId](const QVariantList&) {
                // The answer can come long after the question, so the account and session are
                // tested again; moderate() itself refuses to start while busy. The dialog stores
                // this callback, so capturing this is enough.
                if (current())
                    qv::startDetached(moderate(QStringLiteral("remove_server_member"), Json{{"user_id", memberId}}, true));
            });
    } else if (value == u"ban") {
        if (_busy || !current())
            return;
        // The question has this one field, so the first value of the answer is the reason.
        const QVariantMap reason{{QStringLiteral("label"), qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Motif facultatif")))},
                                 {QStringLiteral("text"), QString()},
                                 {QStringLiteral("maxLength"), 255}};
        ask({{QStringLiteral("title"), qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Bannir ce membre du serveur ?")))},
             {QStringLiteral("confirm"), qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Bannir")))},
             {QStringLiteral("fields"), QVariantList{reason}}},
            [this, memberId](const QVariantList& values) {
                if (!current())
                    return;
                // The reason goes as typed: an empty one is sent empty, spaces are kept.
                const QString typed = values.isEmpty() ? QString() : values.front().toString();
                qv::startDetached(moderate(QStringLiteral("ban_server_member"),
                                           Json{{"user_id", memberId}, {"reason", typed.toStdString()}}, true));
            });
    } else if (value == u"infractions") {
        if (!current() || _busy)
            return;
        emit dialogRequested(QStringLiteral("_ServerInfractionsDialog"),
                             {{QStringLiteral("serverId"), _serverId},
                              {QStringLiteral("server"), qv::jsonToVariant(serverEntry())},
                              {QStringLiteral("member"), qv::jsonToVariant(member)}});
    } else if (value.startsWith(QLatin1String("voice_"))) {
        startVoice(member, value);
    }
}

// Muting and deafening are sent at once, while disconnecting asks first. The channel comes from
// the member as last loaded, and nothing is sent without one.
void ServerMembersDialogModel::startVoice(const Json& member, const QString& value)
{
    if (!current() || _busy)
        return;
    const qint64 channel = qvInt(field(member, "voice_channel_id"));
    if (channel <= 0)
        return;
    Json fields{{"user_id", moderationMemberId(member)}, {"channel_id", channel}};
    if (value == u"voice_disconnect") {
        ask({{QStringLiteral("title"), qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Expulser ce membre du vocal ?")))},
             {QStringLiteral("text"), qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Le membre reste dans le serveur mais sera déconnecté du vocal.")))},
             {QStringLiteral("confirm"), qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Déconnecter")))}},
            [this, fields](const QVariantList&) {
                if (current() && !_busy)
                    qv::startDetached(moderate(QStringLiteral("disconnect_server_voice_member"), fields, false));
            });
        return;
    }
    // Sends the opposite of the loaded state: a member with server_muted true is sent false. Only
    // the chosen field is included, and the else branch serves "voice_deafen", the one listed
    // voice value left.
    if (value == u"voice_mute")
        fields["server_muted"] = !qvBool(field(member, "server_muted"));
    else
        fields["server_deafened"] = !qvBool(field(member, "server_deafened"));
    qv::startDetached(moderate(QStringLiteral("set_server_voice_moderation"), std::move(fields), false));
}

// Runs one action at a time: send, refresh the controller, then reload this list. Each stage
// starts only if the dialog is still current, so a change of account in between ends the chain
// without a message.
QCoro::Task<void> ServerMembersDialogModel::moderate(QString action, Json fields, bool refusalShownWhenStale)
{
    if (_busy)
        co_return;
    QPointer<ServerMembersDialogModel> self(this);
    _busy = true;
    emit changed();
    // Lives until the coroutine ends, so the dialog stays busy through the refresh and the reload,
    // not just the request.
    MembersBusyReset reset{self, [self] {
                               self->_busy = false;
                               emit self->changed();
                           }};
    Json sent{{"server_id", _serverId}};
    sent.update(fields);
    // Holds the access for the whole wait, since the dialog and its own reference may go while
    // refreshAll() is running.
    const std::shared_ptr<const ServerModerationAccess> access = _access;
    try {
        co_await send(std::move(action), std::move(sent));
        if (!self || !self->current())
            co_return;
        co_await access->refreshAll();
        if (!self || !self->current())
            co_return;
        co_await self->reload();
    } catch (const QvApiException& error) {
        // A removal or ban refused once the account changed still says why; a voice action then says nothing.
        if (self && (refusalShownWhenStale ? self->shown() : self->current()))
            emit self->notice(error.message());
    }
}

// This call goes through the controller and not through send(), so nothing else binds it to the
// member who opened the dialog. It neither tests nor sets the busy flag.
QCoro::Task<void> ServerMembersDialogModel::changeFunction(qint64 memberId, QString role)
{
    // Like every other action of the dialog, only for the member who opened it, before and after the reply.
    if (!current())
        co_return;
    QPointer<ServerMembersDialogModel> self(this);
    const std::shared_ptr<const ServerModerationAccess> access = _access;
    try {
        co_await access->updateServerMemberRole(_serverId, memberId, role);
        if (self && self->current())
            co_await self->reload();
    } catch (const QvApiException& error) {
        if (self && self->current())
            emit self->notice(error.message());
    }
}

// Asks for the server's roles at each opening. The member is taken by value because the caller's
// copy is gone by the time the reply arrives.
QCoro::Task<void> ServerMembersDialogModel::editRoles(Json member)
{
    QPointer<ServerMembersDialogModel> self(this);
    try {
        Json fields{{"server_id", _serverId}};
        const Json reply = co_await send(QStringLiteral("server_roles"), std::move(fields));
        if (!self || !self->shown())
            co_return;
        QVariantList roles;
        for (const Json& role : qv::models::mapList(field(reply, "roles")))
            roles.append(qv::jsonToVariant(role));
        // Set before the signal, so that a roles dialog closed while the signal is still being
        // handled is already counted as open.
        self->_rolesOpen = true;
        emit self->dialogRequested(QStringLiteral("_ServerMemberRolesDialog"),
                                   {{QStringLiteral("serverId"), self->_serverId},
                                    {QStringLiteral("member"), qv::jsonToVariant(member)},
                                    {QStringLiteral("roles"), roles}});
    } catch (const QvApiException& error) {
        if (self && self->shown())
            emit self->notice(error.message());
    }
}

// The flag allows one reload per opened roles dialog and ignores other calls. The reload happens
// whether or not roles were saved, as this method is not told.
void ServerMembersDialogModel::memberRolesClosed()
{
    if (!_rolesOpen)
        return;
    _rolesOpen = false;
    if (shown())
        qv::startDetached(reload());
}

// Needs only a listed member, so it also works on rows without a menu.
void ServerMembersDialogModel::openProfile(qint64 memberId)
{
    if (memberById(memberId))
        emit dialogRequested(QStringLiteral("_showMemberProfile"),
                             {{QStringLiteral("userId"), memberId}, {QStringLiteral("serverId"), _serverId}});
}
