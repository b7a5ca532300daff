/*
 * Runs the administration dialog of one server: its invitations, bans and audit log, and the
 * transfer of ownership. reload() fetches the sections that the member's rights allow into
 * `_data`, and rebuild() turns that into the rows of three list models. Changes go through act(),
 * which sends the action, refreshes the rest of the app and loads again, while olderAudit() adds a
 * page to the log already held. `_busy` is set while either runs, and `_loads` lets only the
 * newest load store its result. The dialog can vanish during any wait, so the coroutines hold weak
 * pointers and test them afterwards.
 */
#include "ui/servers/members/server_administration_dialog_model.h"

#include "core/detached_task.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "models/server_workspace.h"
#include "services/api/qv_api_exception.h"
#include "state/invitation_links.h"

#include <QPointer>
#include <QSet>

using qv::Json;
using qv::models::field;
using qv::models::mapList;
using qv::models::textOf;

namespace {

// Only a null name becomes "Membre"; an empty one is shown as it is.
QString adminNameOr(const Json& entry, const char* key)
{
    const Json& value = field(entry, key);
    return value.is_null() ? qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Membre"))) : qvTextForm(value);
}

QString inviteSubtitle(const Json& invite)
{
    // A limit of 0 stands for unlimited: 3 uses with limit 0 read "3/∞", 2 uses with limit 10 read
    // "2/10".
    const qint64 max = qvInt(field(invite, "max_uses"));
    const Json& expires = field(invite, "expires_at");
    QVariantMap values{{QStringLiteral("uses"), qvInt(field(invite, "uses_count"))},
                       {QStringLiteral("max"), max == 0 ? QStringLiteral("∞") : QString::number(max)}};
    if (expires.is_null())
        return qv::servers::moderationText(QStringLiteral(QV_TR_KEY("{uses}/{max} utilisations · Sans expiration")), values);
    values.insert(QStringLiteral("expires"), qvTextForm(expires));
    return qv::servers::moderationText(QStringLiteral(QV_TR_KEY("{uses}/{max} utilisations · {expires}")), values);
}

// Gives "noah → léa · date", or "camille · date" for an entry without a target. The details go on
// a second line, and only when they are an object.
QString auditSubtitle(const Json& entry)
{
    QString text = adminNameOr(entry, "actor_username");
    if (!field(entry, "target_username").is_null())
        text += QStringLiteral(" → ") + qvTextForm(field(entry, "target_username"));
    text += QStringLiteral(" · ") + qv::servers::serverModerationDate(field(entry, "created_at"));
    if (field(entry, "details").is_object())
        text += QLatin1Char('\n') + qv::servers::serverAuditDetails(field(entry, "details"));
    return text;
}

std::optional<qint64> wholeNumberOf(const QVariant& value)
{
    bool ok = false;
    // Empty text, letters and numbers too large for 64 bits fail the conversion, and "-1" is
    // turned away by the sign test. "0" passes, since the invitation form gives it a meaning of
    // its own.
    const qint64 number = value.toString().toLongLong(&ok);
    return ok && number >= 0 ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace

// The base class has already taken over `access`, so the initializers read `_access` instead of
// the emptied parameter. The server record and the moderation switch are taken once: reload()
// fetches the lists again but not the rights or the role.
ServerAdministrationDialogModel::ServerAdministrationDialogModel(std::shared_ptr<const ServerModerationAccess> access,
                                                                 Json server, QObject* parent)
    : ServerModerationDialog(std::move(access), false, parent), _server(std::move(server)),
      _moderation(_access->moderationEnabled()), _invites({"inviteId", "code", "subtitle", "revocable"}),
      _bans({"userId", "title", "subtitle"}), _log({"entryId", "title", "subtitle"})
{
    // The lists' labels follow the interface language.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ServerAdministrationDialogModel::rebuild);
    // A QCoro task starts running at once. When the rights allow no section there is nothing to
    // wait for, and the load ends inside this constructor, before anyone can have connected to
    // `changed`.
    qv::startDetached(reload());
}

bool ServerAdministrationDialogModel::granted(const char* key) const
{
    return qvServerPermission(_server, QString::fromLatin1(key));
}

qint64 ServerAdministrationDialogModel::serverId() const
{
    return qvInt(field(_server, "id"));
}

bool ServerAdministrationDialogModel::showRecordShortcut() const { return _moderation && granted("can_view_infractions"); }
bool ServerAdministrationDialogModel::showWarningShortcut() const { return _moderation && granted("can_manage_infractions"); }
bool ServerAdministrationDialogModel::canCreateInvite() const { return granted("can_invite"); }
bool ServerAdministrationDialogModel::canTransfer() const { return textOf(_server, "role") == u"owner"; }
bool ServerAdministrationDialogModel::auditHasMore() const { return qvBool(field(_data, "audit_has_more")); }
// `invitesProtected` may be left unset; the invitations then count as unmasked.
bool ServerAdministrationDialogModel::invitesMasked() const { return _access->invitesProtected && _access->invitesProtected(); }

QStringList ServerAdministrationDialogModel::sectionActions() const
{
    QStringList actions;
    if (granted("can_invite") || granted("can_manage_server"))
        actions << QStringLiteral("server_invites");
    // With moderation on, bans and log each have their own right; with it off, they fall back to
    // "can_manage_members" and "can_manage_server". The order of this list is the order of the
    // requests.
    if (_moderation ? granted("can_ban_members") : granted("can_manage_members"))
        actions << QStringLiteral("server_bans");
    if (_moderation ? granted("can_view_audit_log") : granted("can_manage_server"))
        actions << QStringLiteral("server_audit_log");
    return actions;
}

QCoro::Task<void> ServerAdministrationDialogModel::reload()
{
    QPointer<ServerAdministrationDialogModel> self(this);
    // The number of this load. If a second reload() raises `_loads` from 1 to 2, the first one
    // sees the difference after its next reply and stops without touching the dialog.
    const int load = ++_loads;
    // Filled aside and moved into `_data` only at the end, so a failure halfway leaves the earlier
    // lists whole.
    Json data = Json::object();
    try {
        // One after the other; the first failure fails the whole load.
        for (const QString& action : sectionActions()) {
            Json fields{{"server_id", serverId()}};
            const Json reply = co_await send(action, std::move(fields));
            if (!self || !self->current() || load != self->_loads)
                co_return;
            if (action == u"server_invites") {
                data["invites"] = mapList(field(reply, "invites"));
            } else if (action == u"server_bans") {
                data["bans"] = mapList(field(reply, "bans"));
            } else {
                data["entries"] = mapList(field(reply, "entries"));
                data["audit_has_more"] = qvBool(field(reply, "has_more"));
                data["audit_before_id"] = qvInt(field(reply, "before_id"));
            }
        }
    } catch (const std::exception&) {
        // An outdated load mustn't mark a newer one as failed, hence the number is compared here
        // too. `_data` is left alone.
        if (self && self->shown() && load == self->_loads) {
            self->_state = QStringLiteral("failed");
            emit self->changed();
        }
        co_return;
    }
    // No new test of `self` is needed: nothing has been awaited since the one after the last
    // reply, or nothing at all when there were no sections.
    self->_data = std::move(data);
    self->_state = QStringLiteral("loaded");
    self->rebuild();
}

// Works from `_data` alone, so a change of language makes the labels again without a request.
void ServerAdministrationDialogModel::rebuild()
{
    std::vector<qv::KeyedListModel::Row> invites, bans, log;
    for (const Json& invite : mapList(field(_data, "invites"))) {
        const qint64 id = qvInt(field(invite, "id"));
        // The values follow the order of the names given to `_invites` in the constructor:
        // inviteId, code, subtitle, revocable. A changed order in one place has to be made in the
        // other.
        invites.push_back({QString::number(id),
                           {id, textOf(invite, "code"), inviteSubtitle(invite), field(invite, "revoked_at").is_null()}});
    }
    for (const Json& ban : mapList(field(_data, "bans"))) {
        const qint64 id = qvInt(field(ban, "user_id"));
        bans.push_back({QString::number(id), {id, adminNameOr(ban, "username"), textOf(ban, "reason")}});
    }
    for (const Json& entry : mapList(field(_data, "entries"))) {
        const qint64 id = qvInt(field(entry, "id"));
        log.push_back({QString::number(id), {id, textOf(entry, "action"), auditSubtitle(entry)}});
    }
    // All three lists are replaced before `changed` goes out, so a listener doesn't meet new
    // invitations beside old bans.
    _invites.applyRows(std::move(invites));
    _bans.applyRows(std::move(bans));
    _log.applyRows(std::move(log));
    emit changed();
}

void ServerAdministrationDialogModel::openRecord()
{
    if (showRecordShortcut() && !_busy)
        emit dialogRequested(QStringLiteral("_ServerInfractionsDialog"),
                             {{QStringLiteral("serverId"), serverId()}, {QStringLiteral("server"), qv::jsonToVariant(_server)}});
}

void ServerAdministrationDialogModel::openWarning()
{
    // Opens the member list rather than a warning form, because a warning needs a member to be
    // chosen first.
    if (showWarningShortcut() && !_busy)
        emit dialogRequested(QStringLiteral("_ServerMembersDialog"), {{QStringLiteral("serverId"), serverId()}});
}

void ServerAdministrationDialogModel::createInvite()
{
    if (!hasInvites() || !canCreateInvite() || _busy)
        return;
    const auto digits = [](const QString& label, const QString& text) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("text"), text}, {QStringLiteral("digits"), true}};
    };
    ask({{QStringLiteral("title"), qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Créer une invitation")))},
         {QStringLiteral("confirm"), qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Créer")))},
         {QStringLiteral("fields"),
          QVariantList{digits(qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Nombre d’utilisations (0 = illimité)"))), QStringLiteral("10")),
                       digits(qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Validité en heures (0 = sans expiration)"))), QStringLiteral("24"))}}},
        [this](const QVariantList& values) {
            // Both answers have to be whole numbers, otherwise the form ends without a request.
            // The defaults send max_uses 10 and expires_hours 24. The answer comes long after the
            // question, so shown() is asked again.
            const std::optional<qint64> uses = values.size() == 2 ? wholeNumberOf(values[0]) : std::nullopt;
            const std::optional<qint64> hours = values.size() == 2 ? wholeNumberOf(values[1]) : std::nullopt;
            if (uses && hours && shown())
                qv::startDetached(act(QStringLiteral("create_server_invite"),
                                      Json{{"max_uses", *uses}, {"expires_hours", *hours}}));
        });
}

void ServerAdministrationDialogModel::copyInvite(qint64 inviteId)
{
    // Holds even if the view calls this for a masked row: no link leaves the dialog.
    if (invitesMasked())
        return;
    for (const Json& invite : mapList(field(_data, "invites"))) {
        if (qvInt(field(invite, "id")) != inviteId)
            continue;
        // Nothing is copied when no link can be made from the record or no copy function is set.
        // The fully encoded form keeps the link in one piece when pasted elsewhere.
        if (const std::optional<QUrl> link = qvServerInviteShareUri(_access->baseUri(), invite); link && _access->copyText)
            _access->copyText(link->toString(QUrl::FullyEncoded));
        return;
    }
}

void ServerAdministrationDialogModel::revokeInvite(qint64 inviteId)
{
    if (!_busy)
        qv::startDetached(act(QStringLiteral("revoke_server_invite"), Json{{"invite_id", inviteId}}));
}

void ServerAdministrationDialogModel::unban(qint64 userId)
{
    if (!_busy)
        qv::startDetached(act(QStringLiteral("unban_server_member"), Json{{"user_id", userId}}));
}

QCoro::Task<void> ServerAdministrationDialogModel::act(QString action, Json fields)
{
    QPointer<ServerAdministrationDialogModel> self(this);
    const std::shared_ptr<const ServerModerationAccess> access = _access;
    _busy = true;
    emit changed();
    // The server id is put in here, so the callers pass only what is special to their action.
    Json sent{{"server_id", serverId()}};
    sent.update(fields);
    try {
        co_await send(std::move(action), std::move(sent));
        // Once the action has succeeded, the app's own data is refreshed first and the dialog's
        // lists after it. Each wait can end with the dialog gone or no longer current, so the test
        // is repeated between the two.
        if (self && self->current()) {
            co_await access->refreshAll();
            if (self && self->current())
                co_await self->reload();
        }
    } catch (const QvApiException& error) {
        // Comes from the action or from refreshAll(); reload() catches its own failures and shows
        // them as the "failed" state.
        if (self && self->shown())
            emit self->notice(error.message());
    }
    if (self && self->shown()) {
        self->_busy = false;
        emit self->changed();
    }
}

void ServerAdministrationDialogModel::loadOlderAudit()
{
    // Without a positive "audit_before_id" there is no point in the log from which to go back.
    if (!_busy && current() && qvInt(field(_data, "audit_before_id")) > 0)
        qv::startDetached(olderAudit());
}

QCoro::Task<void> ServerAdministrationDialogModel::olderAudit()
{
    QPointer<ServerAdministrationDialogModel> self(this);
    _busy = true;
    emit changed();
    Json fields{{"server_id", serverId()}, {"before_id", qvInt(field(_data, "audit_before_id"))}};
    try {
        const Json reply = co_await send(QStringLiteral("server_audit_log"), std::move(fields));
        if (self && self->current()) {
            // The list starts from `_data` as it stands after the wait, not from a copy made
            // before the request, so entries loaded meanwhile are kept.
            Json entries = Json::array();
            QSet<qint64> known;
            for (const Json& entry : mapList(field(self->_data, "entries"))) {
                known.insert(qvInt(field(entry, "id")));
                entries.push_back(entry);
            }
            bool added = false;
            for (const Json& entry : mapList(field(reply, "entries"))) {
                const qint64 id = qvInt(field(entry, "id"));
                // Pages may overlap: with 7, 6 and 5 held, a reply of 5 and 4 adds only 4. Ids
                // below 1 are skipped as well, because the id is the key of the row.
                if (id < 1 || known.contains(id))
                    continue;
                known.insert(id);
                entries.push_back(entry);
                added = true;
            }
            self->_data["entries"] = std::move(entries);
            // A page that brings nothing new ends the paging even if the server says there is
            // more; otherwise the button could be pressed forever without effect.
            self->_data["audit_has_more"] = added && qvBool(field(reply, "has_more"));
            self->_data["audit_before_id"] = qvInt(field(reply, "before_id"));
            self->rebuild();
        }
    } catch (const QvApiException& error) {
        if (self && self->current())
            emit self->notice(error.message());
    }
    if (self && self->current()) {
        self->_busy = false;
        emit self->changed();
    }
}

void ServerAdministrationDialogModel::transfer()
{
    if (canTransfer() && !_busy)
        qv::startDetached(pickNewOwner());
}

QCoro::Task<void> ServerAdministrationDialogModel::pickNewOwner()
{
    QPointer<ServerAdministrationDialogModel> self(this);
    const std::shared_ptr<const ServerModerationAccess> access = _access;
    std::vector<Json> members;
    try {
        Json fields{{"server_id", serverId()}};
        const Json reply = co_await access->action(QStringLiteral("server_members"), std::move(fields));
        members = mapList(field(reply, "members"));
    } catch (const std::exception&) {
        co_return; // the transfer stops without a message
    }
    if (!self || !self->shown())
        co_return;
    QVariantList choices;
    QHash<qint64, QString> names;
    // The member who gives the server away is left out of the choices. The names are kept by id
    // because the second question has to show the one picked.
    const qint64 me = access->memberId();
    for (const Json& member : members) {
        const qint64 id = qvInt(field(member, "id"));
        if (id == me)
            continue;
        names.insert(id, adminNameOr(member, "username"));
        choices.append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("title"), names.value(id)}});
    }
    self->ask({{QStringLiteral("title"), qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Transférer la propriété")))},
               {QStringLiteral("text"), qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Vous perdrez votre statut de fondateur. Choisissez le nouveau propriétaire.")))},
               {QStringLiteral("choices"), choices}},
              [self, names](const QVariantList& values) {
                  // This runs when the member answers, after the coroutine has ended, so it owns a
                  // copy of the names and a weak pointer instead of references to locals.
                  if (!self || values.isEmpty() || !self->shown())
                      return;
                  // The first answer only picks; nothing is sent until the second question is
                  // confirmed.
                  const qint64 picked = values.front().toLongLong();
                  self->ask({{QStringLiteral("title"), qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Confirmer le transfert ?")))},
                             {QStringLiteral("text"),
                              qv::servers::moderationText(QStringLiteral(QV_TR_KEY("{name} deviendra propriétaire du serveur.")),
                                                          {{QStringLiteral("name"), names.value(picked)}})},
                             {QStringLiteral("confirm"), qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Transférer")))}},
                            [self, picked](const QVariantList&) {
                                if (!self || !self->shown())
                                    return;
                                // A coroutine lambda without captures: its arguments are copied
                                // into the coroutine's frame, whereas captures would belong to a
                                // closure that is gone once this callback returns, with the
                                // request still running.
                                const auto finish = [](QPointer<ServerAdministrationDialogModel> dialog,
                                                       qint64 user) -> QCoro::Task<void> {
                                    Json fields{{"user_id", user}};
                                    co_await dialog->act(QStringLiteral("transfer_server_ownership"), std::move(fields));
                                    // The wait in act() includes a refresh and a reload, during
                                    // which the dialog may have been closed or destroyed, so it is
                                    // tested again before it is asked to close.
                                    if (dialog && dialog->shown())
                                        emit dialog->closeRequested();
                                };
                                qv::startDetached(finish(self, picked));
                            });
              });
}
