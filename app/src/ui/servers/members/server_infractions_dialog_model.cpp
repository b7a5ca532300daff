/*
 * Loads, shows and edits infraction records through server requests, for one member or for the
 * server as a whole. load() fetches a page into _records, and rebuild() turns that list into
 * display rows and signals the view. addWarning() and a confirmed remove() both go through act(),
 * which sends the change and then reloads the first page if the viewer may see it. _loading and
 * _acting each keep a second run of their own coroutine from starting, and InfractionFlagReset
 * releases them. After a request, the coroutines check that the dialog still exists and is current
 * before they change it.
 */
#include "ui/servers/members/server_infractions_dialog_model.h"

#include "core/detached_task.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "models/server_workspace.h"
#include "services/api/qv_api_exception.h"

#include <QPointer>
#include <QSet>

using qv::Json;
using qv::models::field;
using qv::servers::moderationMemberId;

namespace {

QString infractionNameOr(const Json& entry, const char* key)
{
    const Json& value = field(entry, key);
    return value.is_null() ? qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Membre"))) : qvTextForm(value);
}

// Clears a flag of the record when its step ends, however it ends, while the dialog is still current.
struct InfractionFlagReset
{
    // The flag points into the dialog, so it may be written only while this guarded pointer is
    // non-null.
    QPointer<ServerInfractionsDialogModel> dialog;
    bool* flag;
    ~InfractionFlagReset()
    {
        if (dialog && dialog->current()) {
            *flag = false;
            // This signal also publishes an _errorText set in a catch block, since the guard is
            // destroyed after that block has run.
            emit dialog->changed();
        }
    }
};

} // namespace

ServerInfractionRowsModel::ServerInfractionRowsModel(QObject* parent)
    : qv::KeyedListModel({"entryId", "heading", "reason", "reasonMissing", "byline", "removable"}, parent)
{
}

void ServerInfractionRowsModel::show(const std::vector<Json>& records, const std::function<bool(const Json&)>& removable)
{
    applyRecords(records, [&removable](const Json& entry) {
        const qint64 id = qvInt(field(entry, "id"));
        const Json& reason = field(entry, "reason");
        // The values follow the role order given to the constructor. A warning whose username is
        // null gets the heading "Avertissement · Membre".
        return Row{QString::number(id),
                   {id, ServerInfractionsDialogModel::kindLabel(field(entry, "kind")) + QStringLiteral(" · ") +
                            infractionNameOr(entry, "username"),
                    reason.is_null() ? qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Sans motif renseigné"))) : qvTextForm(reason), reason.is_null(),
                    infractionNameOr(entry, "actor_username") + QStringLiteral(" · ") +
                        qv::servers::serverModerationDate(field(entry, "created_at")),
                    removable(entry)}};
    });
}

ServerInfractionsDialogModel::ServerInfractionsDialogModel(std::shared_ptr<const ServerModerationAccess> access,
                                                           Json server, Json member, QObject* parent)
    : ServerModerationDialog(std::move(access), true, parent), _server(std::move(server)), _member(std::move(member))
{
    // The records' labels follow the interface language.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ServerInfractionsDialogModel::rebuild);
    // load() ends at once when mayView() is false, so a viewer without that right sends no request
    // here.
    qv::startDetached(load());
}

QString ServerInfractionsDialogModel::kindLabel(const Json& kind)
{
    // A kind that is not a string becomes an empty text, matches none of the cases and ends as
    // "Infraction", as does an unknown string.
    const QString value = kind.is_string() ? QString::fromStdString(kind.get<std::string>()) : QString();
    if (value == u"warning")
        return qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Avertissement")));
    if (value == u"kick")
        return qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Exclusion du serveur")));
    if (value == u"ban")
        return qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Bannissement")));
    if (value == u"voice_mute")
        return qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Micro coupé")));
    if (value == u"voice_deafen")
        return qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Sourdine")));
    if (value == u"voice_disconnect")
        return qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Déconnexion du vocal")));
    return qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Infraction")));
}

QString ServerInfractionsDialogModel::title() const
{
    if (_member.is_object())
        return qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Casier · {name}")),
                                           {{QStringLiteral("name"), infractionNameOr(_member, "username")}});
    const Json& name = field(_server, "name");
    return qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Casiers · {name}")),
                                       {{QStringLiteral("name"), name.is_null() ? qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Serveur"))) : qvTextForm(name)}});
}

qint64 ServerInfractionsDialogModel::userId() const
{
    // 0 means that no member was given; load() then leaves user_id out and asks for the whole
    // server.
    return _member.is_object() ? moderationMemberId(_member) : 0;
}

bool ServerInfractionsDialogModel::mayView() const
{
    // The right comes from the member entry when there is one, otherwise from the permissions of
    // the server entry.
    return _member.is_object() ? qvBool(field(_member, "can_view_infractions"))
                               : qvServerPermission(_server, QStringLiteral("can_view_infractions"));
}

bool ServerInfractionsDialogModel::mayManage() const
{
    return _member.is_object() && qvBool(field(_member, "can_manage_infractions"));
}

bool ServerInfractionsDialogModel::removable(const Json& entry) const
{
    // In the whole server's record mayManage() is false, so each entry's own can_delete decides.
    return mayManage() || qvBool(field(entry, "can_delete"));
}

void ServerInfractionsDialogModel::setWarningReason(const QString& text)
{
    if (_warningReason == text)
        return;
    _warningReason = text;
    emit changed();
}

void ServerInfractionsDialogModel::rebuild()
{
    // Labels are translated while the rows are built, so a language change needs the rows made
    // again from _records, without a new request.
    _rows.show(_records, [this](const Json& entry) { return removable(entry); });
    emit changed();
}

void ServerInfractionsDialogModel::loadOlder()
{
    if (_hasMore && !_acting)
        qv::startDetached(load(true));
}

QCoro::Task<void> ServerInfractionsDialogModel::load(bool previous)
{
    if (!current() || !mayView() || _loading)
        co_return;
    QPointer<ServerInfractionsDialogModel> self(this);
    _loading = true;
    _errorText.clear();
    emit changed();
    // From here on an early co_return, or an exception not caught below, also clears _loading as
    // long as the dialog is current.
    InfractionFlagReset reset{self, &_loading};
    Json fields{{"server_id", qvInt(field(_server, "id"))}};
    if (userId() > 0)
        fields["user_id"] = userId();
    if (previous && !_records.empty()) {
        // The lowest id is searched for, so the order of the list does not matter: with 90, 72 and
        // 81 shown, before_id is 72.
        qint64 oldest = qvInt(field(_records.front(), "id"));
        for (const Json& entry : _records)
            oldest = std::min(oldest, qvInt(field(entry, "id")));
        fields["before_id"] = oldest;
    }
    try {
        const Json reply = co_await send(QStringLiteral("server_infractions"), std::move(fields));
        if (!self || !self->current())
            co_return;
        // The old entries are dropped only once the reply is here, so a failed reload leaves them
        // on screen.
        if (!previous)
            self->_records.clear();
        QSet<qint64> known;
        for (const Json& entry : self->_records)
            known.insert(qvInt(field(entry, "id")));
        const std::vector<Json> page = qv::models::mapList(field(reply, "infractions"));
        int appended = 0;
        for (const Json& entry : page) {
            const qint64 id = qvInt(field(entry, "id"));
            if (id < 1 || known.contains(id))
                continue;
            known.insert(id);
            self->_records.push_back(entry);
            ++appended;
        }
        const Json& more = field(reply, "has_more");
        // A page that adds nothing ends the paging, since the next request would carry the same
        // before_id. Without has_more the page size decides: 50 entries count as more to come, 49
        // do not.
        self->_hasMore = appended > 0 && (more.is_null() ? page.size() > 49 : qvBool(more));
        self->rebuild();
    } catch (const QvApiException& error) {
        if (self && self->current())
            self->_errorText = error.message();
    }
}

void ServerInfractionsDialogModel::addWarning()
{
    // A reason made of spaces only is refused here, and "  spam " is sent as "spam".
    const QString reason = _warningReason.trimmed();
    if (reason.isEmpty()) {
        _errorText = qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Indiquez le motif de l’avertissement.")));
        emit changed();
        return;
    }
    qv::startDetached(act(QStringLiteral("create_server_infraction"),
                          Json{{"user_id", userId()}, {"reason", reason.toStdString()}}));
}

void ServerInfractionsDialogModel::remove(qint64 infractionId)
{
    ask({{QStringLiteral("title"), qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Retirer cette entrée ?")))},
         {QStringLiteral("text"), qv::servers::moderationText(QStringLiteral(QV_TR_KEY(
                                      "L’entrée ne sera plus affichée dans le casier. La trace de cette action "
                                      "est conservée dans les logs du serveur.")))},
         {QStringLiteral("confirm"), qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Retirer")))}},
        [this, infractionId](const QVariantList&) {
            // The dialog may no longer be current by the time the question is answered.
            if (current())
                qv::startDetached(act(QStringLiteral("delete_server_infraction"), Json{{"infraction_id", infractionId}}));
        });
}

QCoro::Task<void> ServerInfractionsDialogModel::act(QString action, Json fields)
{
    if (_acting || !current())
        co_return;
    QPointer<ServerInfractionsDialogModel> self(this);
    _acting = true;
    _errorText.clear();
    emit changed();
    InfractionFlagReset reset{self, &_acting};
    Json sent{{"server_id", qvInt(field(_server, "id"))}};
    sent.update(fields);
    try {
        co_await send(std::move(action), std::move(sent));
        if (!self || !self->current())
            co_return;
        // Cleared only after the request has succeeded; on failure the typed reason stays for
        // another try.
        self->_warningReason.clear();
        emit self->changed();
        // _acting stays set during this reload, which keeps loadOlder() from starting. A viewer
        // who may not see the record has no list to refresh, so a notice confirms instead.
        if (self->mayView())
            co_await self->load();
        else
            emit self->notice(qv::servers::moderationText(QStringLiteral(QV_TR_KEY("Avertissement enregistré dans ce serveur."))));
    } catch (const QvApiException& error) {
        if (self && self->current())
            self->_errorText = error.message();
    }
}
