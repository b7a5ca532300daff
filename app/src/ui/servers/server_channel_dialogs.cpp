/*
 * Holds the form state behind the channel and category dialogs and turns it into create, update
 * and delete calls on the workspace access. A channel form is filled from the server's full entry
 * where one is found, edited through setters that emit `changed`, and converted by request() when
 * saved. Calls run detached through a busy step that reports progress and errors. After a success
 * the dialog marks itself as no longer shown and emits `finished`, which can happen once per
 * dialog.
 */
#include "ui/servers/server_channel_dialogs.h"

#include "core/detached_task.h"
#include "core/stale_guard.h"
#include "core/text_cut.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "ui/foundation/busy_step.h"
#include "ui/servers/server_entry.h"

#include <QPointer>

using qv::Json;
using qv::models::field;
using qv::models::mapList;
using namespace qv::servers;

namespace qv::servers {

// Blank text means no slow mode, and " 30 " gives 30. Text that is not a number, a negative value,
// an overflow or a value above the limit throws the same exception type as an API refusal, so
// save() handles it as one. The limit is written out in the message and has to change together
// with kMaxSlowmodeSeconds.
qint64 parseServerSlowmode(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    bool ok = false;
    const qint64 seconds = trimmed.toLongLong(&ok, 10);
    if (!ok || seconds < 0 || seconds > kMaxSlowmodeSeconds)
        throw QvApiException(
            AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Le délai doit être compris entre 0 et 21 600 secondes."))),
            422);
    return seconds;
}

} // namespace qv::servers

namespace {

// Anything other than "voice" is looked up among the text channels, which matches how the
// constructor normalizes the type.
const char* channelListKey(const QString& type)
{
    return type == u"voice" ? "voice_channels" : "text_channels";
}

QVariantMap choice(const QVariant& value, const QString& label)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}

QString channelDialogText(const QString& key) { return AppLanguage::current().text(key); }

} // namespace

// A channel that is not an object, such as null, means creation. The two feature flags are read
// through the member because the parameter has been moved from, so _access must be declared before
// them in the class. They are read once and stay fixed while the dialog lives.
ServerChannelDialogModel::ServerChannelDialogModel(std::shared_ptr<const ServerWorkspaceAccess> access, qint64 serverId,
                                                   QString channelType, const Json& channel, QObject* parent)
    : QObject(parent), _access(std::move(access)), _serverId(serverId), _type(std::move(channelType)),
      _creating(!channel.is_object()), _management(_access->managementEnabled()), _moderation(_access->moderationEnabled())
{
    // The labels are translated each time they are read, so a language change only has to announce
    // `changed`.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ServerChannelDialogModel::changed);
    // From here on the type is "voice" or "text", and the later comparisons rely on that.
    if (_type != u"voice")
        _type = QStringLiteral("text");
    _kind = _type;
    if (_creating)
        return;
    // The controller's record of the channel, when it still holds it: a row hands only part of the entry.
    const qint64 wanted = qvNullableInt(field(channel, "id")).value_or(0);
    // Fallback when no full entry is found below: the row's own, possibly partial, fields.
    _source = channel;
    // Kept in a local because selectedServer() answers a pointer used while its entry is read.
    const std::vector<Json> servers = _access->servers();
    if (const Json* server = selectedServer(servers, _serverId)) {
        for (const Json& entry : mapList(field(*server, channelListKey(_type))))
            if (qvNullableInt(field(entry, "id")).value_or(0) == wanted) {
                _source = entry;
                // Tells request() that a field absent from this entry is really absent, and not
                // merely left out by a row.
                _fullSource = true;
                break;
            }
    }
    const Json& kind = field(_source, "channel_kind");
    if (kind.is_string())
        _kind = QString::fromStdString(kind.get<std::string>());
    _name = textOf(_source, "name");
    _icon = textOf(_source, "icon");
    _private = textOf(_source, "access_mode") == u"whitelist";
    _nsfw = qvBool(field(_source, "is_nsfw"));
    _slowmode = QString::number(qvInt(field(_source, "slowmode_seconds")));
    _categoryId = qvInt(field(_source, "category_id"));
    const Json& allowed = field(_source, "allowed_member_ids");
    // Drops ids below 1 and duplicates while keeping the order: [2, 2, 0, 5] becomes [2, 5].
    // setMemberChecked() keeps the list free of duplicates afterwards.
    if (allowed.is_array())
        for (const Json& id : allowed)
            if (const qint64 value = qvInt(id); value > 0 && !_memberIds.contains(value))
                _memberIds.append(value);
    // The member list is asked for at once, whatever the access mode.
    qv::startDetached(loadMembers());
}

qint64 ServerChannelDialogModel::channelId() const { return qvInt(field(_source, "id")); }

QString ServerChannelDialogModel::title() const
{
    const bool voice = _type == u"voice";
    if (_creating)
        return channelDialogText(voice ? QStringLiteral(QV_TR_KEY("Créer un salon vocal")) : QStringLiteral(QV_TR_KEY("Créer un salon textuel")));
    return channelDialogText(voice ? QStringLiteral(QV_TR_KEY("Gérer le salon vocal")) : QStringLiteral(QV_TR_KEY("Gérer le salon textuel")));
}

// The values are what request() sends as the channel kind; the labels are only for display.
QVariantList ServerChannelDialogModel::kinds() const
{
    if (_type == u"voice")
        return {choice(QStringLiteral("voice"), channelDialogText(QStringLiteral(QV_TR_KEY("Vocal · discussion libre")))),
                choice(QStringLiteral("conference"), channelDialogText(QStringLiteral(QV_TR_KEY("Conférence · scène et auditeurs"))))};
    return {choice(QStringLiteral("text"), channelDialogText(QStringLiteral(QV_TR_KEY("Textuel · conversation")))),
            choice(QStringLiteral("announcement"), channelDialogText(QStringLiteral(QV_TR_KEY("Annonce · publications de la modération")))),
            choice(QStringLiteral("forum"), channelDialogText(QStringLiteral(QV_TR_KEY("Forum · sujets et réponses"))))};
}

void ServerChannelDialogModel::setKind(const QString& kind)
{
    // An empty kind is ignored, so a kind once set cannot be cleared.
    if (kind.isEmpty() || kind == _kind)
        return;
    _kind = kind;
    emit changed();
}

void ServerChannelDialogModel::setName(const QString& name)
{
    // Compared before cutting. Text typed past the limit differs from the stored name, so
    // `changed` is emitted even if the cut name is the same, and the view can drop the extra
    // characters.
    if (name == _name)
        return;
    _name = qv::cutCodePoints(name, maxNameLength);
    emit changed();
}

void ServerChannelDialogModel::setIcon(const QString& icon)
{
    if (icon == _icon)
        return;
    _icon = qv::cutCodePoints(icon, maxIconLength);
    emit changed();
}

// The first choice has the value 0, which request() leaves out as "no category". The others follow
// in the server's order.
QVariantList ServerChannelDialogModel::categories() const
{
    QVariantList list{choice(qint64(0), channelDialogText(QStringLiteral(QV_TR_KEY("Aucune catégorie"))))};
    const std::vector<Json> servers = _access->servers();
    if (const Json* server = selectedServer(servers, _serverId))
        for (const Json& category : mapList(field(*server, "categories"))) {
            const QString name = textOf(category, "name");
            list.append(choice(qvInt(field(category, "id")), name.isEmpty() ? channelDialogText(QStringLiteral(QV_TR_KEY("Catégorie"))) : name));
        }
    return list;
}

void ServerChannelDialogModel::setCategoryId(qint64 id)
{
    if (id == _categoryId)
        return;
    _categoryId = id;
    emit changed();
}

// With categories 1 and 2 the values are 0, 1, 2, so category 2 has index 2. A category no longer
// on the server gives -1.
int ServerChannelDialogModel::categoryIndex() const
{
    const QVariantList list = categories();
    for (int i = 0; i < list.size(); ++i)
        if (list[i].toMap().value(QStringLiteral("value")).toLongLong() == _categoryId)
            return i;
    return -1;
}

void ServerChannelDialogModel::setPrivate(bool on)
{
    if (on == _private)
        return;
    _private = on;
    emit changed();
}

void ServerChannelDialogModel::setNsfw(bool on)
{
    if (on == _nsfw)
        return;
    _nsfw = on;
    emit changed();
}

void ServerChannelDialogModel::setSlowmode(const QString& text)
{
    if (text == _slowmode)
        return;
    // Stored as typed, even when invalid; request() parses it on saving.
    _slowmode = text;
    emit changed();
}

QString ServerChannelDialogModel::saveLabel() const
{
    if (_creating)
        return channelDialogText(_busy ? QStringLiteral(QV_TR_KEY("Création…")) : QStringLiteral(QV_TR_KEY("Créer")));
    return channelDialogText(_busy ? QStringLiteral(QV_TR_KEY("Enregistrement…")) : QStringLiteral(QV_TR_KEY("Enregistrer")));
}

// The owner gets no row, but an owner id already in the allowed list stays in _memberIds and is
// still sent.
QVariantList ServerChannelDialogModel::members() const
{
    QVariantList list;
    for (const Json& member : _members) {
        if (textOf(member, "role") == u"owner")
            continue;
        const qint64 id = qvInt(field(member, "id"));
        const QString username = textOf(member, "username");
        list.append(QVariantMap{{QStringLiteral("id"), id},
                                {QStringLiteral("username"), username.isEmpty() ? channelDialogText(QStringLiteral(QV_TR_KEY("Membre"))) : username},
                                {QStringLiteral("checked"), _memberIds.contains(id)}});
    }
    return list;
}

void ServerChannelDialogModel::setMemberChecked(qint64 id, bool checked)
{
    // Frozen while a request runs. The second test makes a repeated tick do nothing, so no id is
    // appended twice.
    if (_busy || checked == _memberIds.contains(id))
        return;
    if (checked)
        _memberIds.append(id);
    else
        _memberIds.removeAll(id);
    emit changed();
}

QString ServerChannelDialogModel::deleteQuestion() const
{
    return channelDialogText(_type == u"voice"
                     ? QStringLiteral(QV_TR_KEY("Le salon vocal sera supprimé pour tous les membres."))
                     : QStringLiteral(QV_TR_KEY("Le salon et tous ses messages seront supprimés. Cette action est définitive.")));
}

// Builds what save() sends from the current fields. It throws QvApiException when the slow mode is
// sent and its text is invalid, so it has to be called where that is caught.
ServerChannelRequest ServerChannelDialogModel::request() const
{
    ServerChannelRequest request;
    request.serverId = _serverId;
    request.channelType = _type;
    request.channelId = _creating ? 0 : channelId();
    request.name = _name;
    request.icon = _icon;
    // Choice 0 leaves the category unset instead of sending 0 as an id.
    if (_categoryId != 0)
        request.categoryId = _categoryId;
    request.accessMode = _private ? QStringLiteral("whitelist") : QStringLiteral("public");
    // Ticks survive switching to public and back, but a public channel is sent without them.
    if (_private)
        request.memberIds = _memberIds;
    // Without the management feature the kind is left out, even though the form holds one.
    if (_management)
        request.channelKind = _kind;
    if (_type == u"text") {
        // A row's partial entry knows neither the NSFW mark nor the slow mode: an edit from it leaves them
        // as the server has them instead of clearing them.
        const bool known = _creating || _fullSource;
        // A creation or a full entry always sends the mark. A partial row sends it only if the row
        // carried the field.
        if (known || !field(_source, "is_nsfw").is_null())
            request.options.isNsfw = _nsfw;
        // The text is parsed only when it will be sent, so invalid text cannot block saving where
        // slow mode is left out.
        if (_moderation && (known || !field(_source, "slowmode_seconds").is_null()))
            request.options.slowmodeSeconds = parseServerSlowmode(_slowmode);
    }
    return request;
}

void ServerChannelDialogModel::save()
{
    if (_busy)
        return;
    ServerChannelRequest form;
    try {
        form = request();
    } catch (const QvApiException& error) {
        // Reported before any request: the application state records nothing.
        emit notice(error.message());
        return;
    }
    // Busy before the request leaves: the operation starts at once.
    qv::startDetached(run([this, form] {
        // Uses the copied form, so edits made while the request runs do not alter what is sent.
        return _creating ? _access->createServerChannel(form) : _access->updateServerChannel(form);
    }));
}

void ServerChannelDialogModel::remove()
{
    // A channel not created yet has nothing to delete, and a dialog that has finished sends
    // nothing more.
    if (_busy || _creating || !_shown)
        return;
    qv::startDetached(run([this] { return _access->deleteServerChannel(_serverId, _type, channelId()); }));
}

// Shared by save and delete: runs `call` as a busy step and finishes the dialog if it succeeded.
// On failure the dialog stays open with its fields intact.
QCoro::Task<void> ServerChannelDialogModel::run(std::function<QCoro::Task<void>()> call)
{
    qv::StaleGuard stillShown(this);
    // The guard also requires the dialog to be shown, besides the object being current.
    stillShown.require([this] { return _shown; });
    bool done = false;
    QCoro::Task<void> running = qv::runBusyStep(
        stillShown, [this](bool busy) { _busy = busy; emit changed(); }, [this](QString text) { emit notice(text); },
        [call, &done]() -> QCoro::Task<void> {
            QCoro::Task<void> sent = call();
            co_await std::move(sent);
            // Reached only when the awaited call did not throw. `done` lives in the outer
            // coroutine's frame, which waits for this step to end, so the reference stays valid.
            done = true;
        });
    co_await running;
    // The guard is consulted before any member is touched, since the model may have been deleted
    // during the wait.
    if (done && stillShown.stillCurrent()) {
        _shown = false;
        emit finished();
    }
}

QCoro::Task<void> ServerChannelDialogModel::loadMembers()
{
    // The pointer turns null if the model is deleted during the wait, and the local copy of the
    // access keeps the callbacks alive until then. `self` must therefore be tested before its
    // members are used.
    QPointer<ServerChannelDialogModel> self(this);
    const std::shared_ptr<const ServerWorkspaceAccess> access = _access;
    try {
        std::vector<Json> members = co_await access->serverMembers(_serverId);
        if (!self || !self->_shown)
            co_return;
        self->_members = std::move(members);
        self->_membersLoaded = true;
        emit self->changed();
    } catch (const std::exception&) {
        // A failed load leaves the progress indicator; saving still sends the current set.
    }
}

// --- category dialog

ServerCategoryDialogModel::ServerCategoryDialogModel(std::shared_ptr<const ServerWorkspaceAccess> access,
                                                     qint64 serverId, const Json& category, QObject* parent)
    : QObject(parent), _access(std::move(access)), _serverId(serverId), _category(category),
      _name(textOf(category, "name"))
{
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ServerCategoryDialogModel::changed);
}

QString ServerCategoryDialogModel::title() const
{
    // The title depends only on whether an entry was given, not on whether that entry has an id.
    return channelDialogText(_category.is_object() ? QStringLiteral(QV_TR_KEY("Modifier la catégorie"))
                                       : QStringLiteral(QV_TR_KEY("Créer une catégorie")));
}

void ServerCategoryDialogModel::setName(const QString& name)
{
    if (name == _name)
        return;
    _name = qv::cutCodePoints(name, maxNameLength);
    emit changed();
}

QString ServerCategoryDialogModel::saveLabel() const
{
    return channelDialogText(_busy ? QStringLiteral(QV_TR_KEY("Enregistrement…")) : QStringLiteral(QV_TR_KEY("Enregistrer")));
}

void ServerCategoryDialogModel::save()
{
    // Needs no busy test of its own, because submit() starts with one.
    qv::startDetached(submit());
}

// Follows the same pattern as the channel dialog's run(): guard, busy step, then finish on
// success. The name is sent as it stands, even when empty.
QCoro::Task<void> ServerCategoryDialogModel::submit()
{
    if (_busy)
        co_return;
    qv::StaleGuard stillShown(this);
    stillShown.require([this] { return _shown; });
    // A separate reference keeps the access alive for the request, independently of this model.
    const std::shared_ptr<const ServerWorkspaceAccess> access = _access;
    bool saved = false;
    QCoro::Task<void> saving = qv::runBusyStep(
        stillShown, [this](bool busy) { _busy = busy; emit changed(); }, [this](QString text) { emit notice(text); },
        [this, access, &saved]() -> QCoro::Task<void> {
            // An entry without a usable id creates a category, whatever the title said.
            const qint64 id = qvInt(field(_category, "id"));
            // An entry with id 2 is updated under that id; an id of 0 or below goes to creation.
            if (id < 1)
                co_await access->createServerCategory(_serverId, _name);
            else
                co_await access->updateServerCategory(_serverId, id, _name);
            saved = true;
        });
    co_await saving;
    if (saved && stillShown.stillCurrent()) {
        // Set before `finished`, so the guard already refuses further work while the listeners
        // run.
        _shown = false;
        emit finished();
    }
}
