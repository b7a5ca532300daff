/*
 * Asks the server what a holder of one role would see, then turns the JSON reply into label and
 * granted maps for a read-only view. The constructor, a role choice and a retry start the same
 * load, which empties the old preview, waits for the reply, checks it and stores a copy. The
 * getters hold no results of their own: they rebuild their lists and texts from that stored copy
 * on each read, so one changed signal is enough to refresh the view. The caller's validity test is
 * asked before the request and again after it.
 */
#include "ui/servers/server_role_preview.h"

#include "core/detached_task.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "models/server_permissions.h"
#include "services/api/qv_api_exception.h"

#include <QPointer>

using qv::Json;
using qv::models::field;
using qv::models::mapList;

namespace {

// The value is the raw JSON entry, null included, and qvBool settles what counts as granted.
QVariantMap previewChip(const QString& label, const Json& value)
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("granted"), qvBool(value)}};
}

QString previewText(const QString& key) { return AppLanguage::current().text(key); }

// The chips of one simulated channel, in the dialog's order.
QVariantList previewChannelChips(const Json& channel)
{
    const Json& permissions = field(channel, "permissions");
    // Returns a Json by value, so a channel without a permissions object still gets its full row
    // of chips, each built from a null.
    const auto value = [&permissions](const char* key) { return permissions.is_object() ? field(permissions, key) : Json(); };
    // Two separate fields decide the chips: "type" tells voice from the rest, "channel_type" marks
    // a forum. A plain text channel gets Voir and Écrire, a forum that is not voice adds Créer un
    // sujet, and a voice channel gets Voir, Rejoindre, Parler and Partager.
    const bool voice = qv::models::textOf(channel, "type") == u"voice";
    QVariantList chips{previewChip(previewText(QStringLiteral(QV_TR_KEY("Voir"))), value("can_view"))};
    if (!voice)
        chips.append(previewChip(previewText(QStringLiteral(QV_TR_KEY("Écrire"))), value("can_send")));
    if (qv::models::textOf(channel, "channel_type") == u"forum")
        chips.append(previewChip(previewText(QStringLiteral(QV_TR_KEY("Créer un sujet"))), value("can_create_threads")));
    if (voice) {
        chips.append(previewChip(previewText(QStringLiteral(QV_TR_KEY("Rejoindre"))), value("can_connect")));
        chips.append(previewChip(previewText(QStringLiteral(QV_TR_KEY("Parler"))), value("can_speak")));
        chips.append(previewChip(previewText(QStringLiteral(QV_TR_KEY("Partager"))), value("can_share_screen")));
    }
    return chips;
}

} // namespace

ServerRolePreviewModel::ServerRolePreviewModel(std::shared_ptr<const ServerWorkspaceAccess> access, qint64 serverId,
                                               std::vector<Json> roles, qint64 initialRoleId, qint64 memberId,
                                               std::function<bool()> stillValid, QObject* parent)
    : QObject(parent), _access(std::move(access)), _serverId(serverId), _roles(std::move(roles)), _roleId(initialRoleId),
      _memberId(memberId), _stillValid(std::move(stillValid))
{
    // Labels are looked up when a getter runs, so a language change needs no new request, just a
    // signal that makes the view read again.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ServerRolePreviewModel::changed);
    startLoad();
}

QVariantList ServerRolePreviewModel::roleOptions() const
{
    // Value 0 stands for the ordinary member, both here and in the request.
    QVariantList options{QVariantMap{{QStringLiteral("value"), 0}, {QStringLiteral("label"), previewText(QStringLiteral(QV_TR_KEY("Membre ordinaire")))}}};
    for (const Json& role : _roles) {
        const qint64 id = qvInt(field(role, "id"));
        // An id of 0 or less would clash with the ordinary member's entry, so roles with ids 4, 0
        // and 7 give the values 0, 4 and 7.
        if (id <= 0)
            continue;
        const QString name = qv::models::textOf(role, "name");
        options.append(QVariantMap{{QStringLiteral("value"), id}, {QStringLiteral("label"), name.isEmpty() ? previewText(QStringLiteral(QV_TR_KEY("Rôle"))) : name}});
    }
    return options;
}

QString ServerRolePreviewModel::state() const
{
    // The session test comes first and outranks a load still running or an earlier error. The
    // error is tested for presence, not for text, so a failure with an empty message still reads
    // as failed.
    if (!_stillValid())
        return QStringLiteral("session");
    if (_loading)
        return QStringLiteral("loading");
    return _errorText ? QStringLiteral("failed") : QStringLiteral("loaded");
}

QString ServerRolePreviewModel::notice() const
{
    // The conditional makes a temporary Json, which the const reference keeps alive until the
    // function returns.
    const Json& text = _preview ? field(*_preview, "notice") : Json();
    return text.is_string() ? QString::fromStdString(text.get<std::string>()) : QString();
}

QVariantList ServerRolePreviewModel::basePermissions() const
{
    QVariantList chips;
    const Json& base = _preview ? field(*_preview, "base_permissions") : Json();
    if (base.is_object())
        for (const auto& [key, value] : base.items()) {
            const QString name = QString::fromStdString(key);
            chips.append(previewChip(previewText(qv::servers::permissionShortLabel(name)), value));
        }
    return chips;
}

bool ServerRolePreviewModel::noChannel() const
{
    // False while no preview is stored, so a running or failed load is not taken for a server
    // without channels.
    return _preview && mapList(field(*_preview, "channels")).empty();
}

QVariantList ServerRolePreviewModel::categories() const
{
    if (!_preview)
        return {};
    const std::vector<Json> channels = mapList(field(*_preview, "channels"));
    // Group 0 collects the channels without a category and comes first; the others follow in the
    // order of the reply.
    std::vector<std::pair<qint64, QString>> groups{{0, previewText(QStringLiteral(QV_TR_KEY("Sans catégorie")))}};
    for (const Json& category : mapList(field(*_preview, "categories"))) {
        const QString name = qv::models::textOf(category, "name");
        groups.emplace_back(qvInt(field(category, "id")), name.isEmpty() ? previewText(QStringLiteral(QV_TR_KEY("Catégorie"))) : name);
    }
    QVariantList list;
    for (const auto& [id, name] : groups) {
        QVariantList cards;
        for (const Json& channel : channels) {
            if (qvInt(field(channel, "category_id")) != id)
                continue;
            const QString channelName = qv::models::textOf(channel, "name");
            cards.append(QVariantMap{{QStringLiteral("name"), channelName.isEmpty() ? previewText(QStringLiteral(QV_TR_KEY("Salon"))) : channelName},
                                     {QStringLiteral("voice"), qv::models::textOf(channel, "type") == u"voice"},
                                     {QStringLiteral("chips"), previewChannelChips(channel)}});
        }
        // A category in which no channel was placed gets no heading.
        if (!cards.isEmpty())
            list.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("channels"), cards}});
    }
    return list;
}

void ServerRolePreviewModel::chooseRole(qint64 roleId)
{
    // An invalid session leaves the chosen role as it was. Otherwise no signal is needed here,
    // since load emits one before it waits.
    if (!_stillValid())
        return;
    _roleId = roleId;
    startLoad();
}

void ServerRolePreviewModel::sessionChanged()
{
    if (_shown && !_stillValid()) {
        // Moving the counter makes an answer still on its way fail the test in load, so it cannot
        // refill the emptied dialog.
        ++_loadSerial;
        _preview.reset();
        _errorText.reset();
        _loading = false;
        emit changed();
    }
}

void ServerRolePreviewModel::close()
{
    ++_loadSerial;
    // Nothing sets this back to true, so a closed model stores no further answer.
    _shown = false;
}

void ServerRolePreviewModel::startLoad()
{
    qv::startDetached(load());
}

QCoro::Task<void> ServerRolePreviewModel::load()
{
    // The model can be destroyed while the request waits. What is needed afterwards is therefore
    // copied into the coroutine, and the model is reached through this guarded pointer.
    QPointer<ServerRolePreviewModel> self(this);
    // If load 1 asks for role 4 and the user then picks role 7, load 2 moves the counter to 2, and
    // the answer to load 1 fails the comparison 1 == 2 whenever it arrives.
    const qint64 serial = ++_loadSerial;
    const qint64 asked = _roleId;
    const qint64 serverId = _serverId;
    const std::function<bool()> stillValid = _stillValid;
    _loading = true;
    _errorText.reset();
    _preview.reset();
    emit changed();
    // Still this load, in a shown dialog, for the same member and session.
    const auto current = [self, serial, stillValid] { return self && self->_shown && self->_loadSerial == serial && stillValid(); };
    std::optional<QString> failure;
    try {
        if (!stillValid())
            throw QvApiException(previewText(QStringLiteral(QV_TR_KEY("La session a changé."))), 401);
        QCoro::Task<Json> sent = _access->serverRolePreview(serverId, asked, _memberId, stillValid);
        const Json reply = co_await std::move(sent);
        if (!current())
            co_return;
        const Json& preview = field(reply, "preview");
        const Json& server = field(preview, "server");
        const Json& role = field(preview, "role");
        // The answer must be the one to this question: this server, this role (an ordinary member: 0 or no id).
        if (!preview.is_object() || !server.is_object() || qvInt(field(server, "id")) != serverId || !role.is_object() ||
            qvInt(field(role, "id")) != asked)
            throw QvApiException(previewText(QStringLiteral(QV_TR_KEY("L’aperçu reçu ne correspond pas au rôle choisi."))));
        // Copied, because the reference points into the reply, which ends with this block.
        self->_preview = preview;
    } catch (const QvApiException& error) {
        failure = error.message();
    } catch (const std::exception&) {
        failure = previewText(QStringLiteral(QV_TR_KEY("Impossible de charger cet aperçu.")));
    }
    // Tested again for the failure path: an error of a superseded load must not appear over the
    // newer one, whose loading flag must also stay as it is.
    if (!current())
        co_return;
    // Also clears the error on success, when failure holds nothing. Error and loading flag change
    // together before the single signal.
    self->_errorText = failure;
    self->_loading = false;
    emit self->changed();
}
