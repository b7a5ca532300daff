/*
 * Turns a voice channel's JSON into the values its tile shows, and runs the form that creates or
 * edits a channel. The form is filled from an existing entry or starts blank, its setters store
 * input and emit `changed`, and `saveChannel` validates everything at once before calling the
 * server. `_saving` allows one save at a time and holds off cancelling, while `_open` ends the
 * form's life after a cancel or a successful save.
 */
#include "ui/calls/voice_channel_views.h"

#include "core/detached_task.h"
#include "core/text_cut.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "ui/calls/call_view_rules.h"

#include <algorithm>

using qv::Json;
using qv::models::field;

namespace qv::calls {

namespace {

using qv::models::textOf;

} // namespace

QVariantMap voiceTileView(const Json& channel, bool voiceMode, const std::optional<Json>& activeCall,
                          const std::function<QString(const QString&)>& image)
{
    const bool inactive = qvBool(field(channel, "is_inactive"));
    const std::vector<Json> participants = voiceChannelParticipants(channel);
    QVariantList members;
    // Only the first `voicePreviewRows` participants get a row; the overflow value below is
    // computed from the full count.
    for (size_t i = 0; i < participants.size() && int(i) < voicePreviewRows; ++i) {
        const Json& p = participants[i];
        const QString name = textOf(p, "username").isEmpty() ? unnamedMember() : textOf(p, "username");
        const QString color = textOf(p, "profile_color").isEmpty() ? QStringLiteral("#7c8cff") : textOf(p, "profile_color");
        const QString avatar = textOf(p, "avatar_path");
        // The initials come from the resolved name, so a member without a username gets those of
        // the fallback name. The avatar stays empty when there is no path or no `image` resolver.
        members.push_back(QVariantMap{{QStringLiteral("name"), name},
                                      {QStringLiteral("color"), color},
                                      {QStringLiteral("initials"), graphemeInitials(name)},
                                      {QStringLiteral("avatar"), avatar.isEmpty() || !image ? QString() : image(avatar)},
                                      {QStringLiteral("badges"), voiceMemberBadges(p)}});
    }
    // The second line is used only for an empty channel. With participants present, an inactive
    // channel is marked by `inactiveLine` instead. The texts chosen here are translation keys, not
    // yet translated.
    const QString second = participants.empty() ? voiceChannelSecondLine(channel) : QString();
    QString secondText;
    if (second == u"inactive")
        secondText = QStringLiteral(QV_TR_KEY("Micro coupé automatiquement"));
    else if (second == u"conference")
        secondText = QStringLiteral(QV_TR_KEY("Conférence · intervenants et auditeurs"));
    else if (second == u"private")
        secondText = QStringLiteral(QV_TR_KEY("Salon privé"));
    const bool manage = qvBool(field(channel, "can_manage"));
    const bool server = isServerChannel(channel);
    return {
        {QStringLiteral("id"), qvInt(field(channel, "id"))},
        {QStringLiteral("title"), voiceChannelTitle(channel)},
        {QStringLiteral("mark"), voiceChannelMark(channel)},
        {QStringLiteral("icon"), textOf(channel, "icon").trimmed()},
        {QStringLiteral("warning"), inactive},
        {QStringLiteral("joined"), voiceChannelJoined(channel, voiceMode, activeCall)},
        {QStringLiteral("secondLine"), secondText},
        // The line above the members of an inactive channel, shown as written.
        {QStringLiteral("inactiveLine"), inactive && !participants.empty()},
        {QStringLiteral("members"), members},
        {QStringLiteral("overflow"), voicePreviewOverflow(int(participants.size()))},
        {QStringLiteral("counter"), voiceChannelCounter(channel)},
        {QStringLiteral("canManage"), manage},
        {QStringLiteral("serverChannel"), server},
        {QStringLiteral("pointerMenu"), manage && server},
    };
}

} // namespace qv::calls

using namespace qv::calls;

// `_official` is computed from the member `_entry`, because the parameter `entry` has already been
// moved from. `_entry` must therefore stay declared before `_official` in the class.
VoiceChannelDialogModel::VoiceChannelDialogModel(VoiceChannelDialogServer server, std::optional<Json> entry,
                                                 bool official, std::vector<Json> directory,
                                                 std::optional<qint64> ownId, qv::Clock& clock, QObject* parent)
    : QObject(parent), _server(std::move(server)), _entry(std::move(entry)),
      _official(isOfficialVoiceChannel(_entry, official)), _directory(std::move(directory)), _ownId(ownId),
      _noticeTimer(clock.createTimer())
{
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &VoiceChannelDialogModel::changed);
    // An existing entry fills the form, with the access mode "whitelist" read as private. A new
    // channel starts public, with no members and a limit of "0".
    if (_entry) {
        _name = textOf(*_entry, "name");
        _memberLimit = QString::number(qvInt(field(*_entry, "member_limit")));
        _private = field(*_entry, "access_mode") == "whitelist";
        _members = allowedMemberIds(*_entry);
    } else {
        _memberLimit = QStringLiteral("0");
    }
    // Clears the notice once its time is up; the form's values are untouched.
    connect(_noticeTimer.get(), &qv::Timer::timeout, this, [this] {
        _notice.clear();
        emit changed();
    });
}

VoiceChannelDialogModel::~VoiceChannelDialogModel() = default;

QString VoiceChannelDialogModel::title() const
{
    return voiceDialogTitle(_entry.has_value(), _official);
}

void VoiceChannelDialogModel::setName(const QString& name)
{
    // Cut before comparing, so typing past the limit changes nothing and emits no signal.
    const QString cut = qv::cutCodePoints(name, nameLimit);
    if (cut == _name)
        return;
    _name = cut;
    emit changed();
}

void VoiceChannelDialogModel::setMemberLimit(const QString& limit)
{
    if (limit == _memberLimit)
        return;
    // Keeps two characters, so "125" becomes "12". The text is not checked as a number here; it
    // goes to `voiceChannelSave` as it is.
    _memberLimit = limit.left(2);
    emit changed();
}

void VoiceChannelDialogModel::setPrivateChannel(bool value)
{
    if (value == _private)
        return;
    _private = value;
    emit changed();
}

QVariantList VoiceChannelDialogModel::memberRows() const
{
    QVariantList rows;
    for (const Json& entry : _directory) {
        const qint64 id = qvNullableInt(field(entry, "id")).value_or(0);
        // The user's own entry is left out, but without a known own id the whole directory is
        // listed. Ids in `_members` that have no row here stay selected and are still passed on
        // when saving.
        if (_ownId && id == *_ownId)
            continue;
        const Json& name = field(entry, "username");
        rows.push_back(QVariantMap{
            {QStringLiteral("id"), qvInt(field(entry, "id"))},
            {QStringLiteral("name"), name.is_string() ? qv::toQString(name) : qv::calls::unnamedMember()},
            {QStringLiteral("checked"), std::find(_members.begin(), _members.end(), id) != _members.end()}});
    }
    return rows;
}

QString VoiceChannelDialogModel::confirmLabel() const
{
    return AppLanguage::current().text(_saving ? QStringLiteral(QV_TR_KEY("Création…")) : QStringLiteral(QV_TR_KEY("Créer")));
}

void VoiceChannelDialogModel::toggleMember(qint64 id, bool checked)
{
    // Keeps each id at most once: with 4 and 7 selected, checking 7 again does nothing and emits
    // nothing, while unchecking it leaves 4.
    const auto found = std::find(_members.begin(), _members.end(), id);
    if (checked && found == _members.end())
        _members.push_back(id);
    else if (!checked && found != _members.end())
        _members.erase(found);
    else
        return;
    emit changed();
}

// `translated` is true for the form's own validation error and false for a message sent by the
// server.
void VoiceChannelDialogModel::_showNotice(const QString& text, bool translated)
{
    _notice = text;
    _noticeTranslated = translated;
    _noticeTimer->start(noticeMs);
    emit changed();
}

QCoro::Task<void> VoiceChannelDialogModel::saveChannel()
{
    // A second save during a running one, or after the form has closed, is ignored.
    if (_saving || !_open)
        co_return;
    QString error;
    // Without values the error text is shown and nothing is sent, so the input stays for
    // correction.
    const std::optional<VoiceChannelSave> values =
        voiceChannelSave(_entry.has_value(), _official, _private, _memberLimit, _members, &error);
    if (!values) {
        _showNotice(error, true);
        co_return;
    }
    _saving = true;
    emit changed();
    const QList<qint64> ids(values->memberIds.begin(), values->memberIds.end());
    // After the wait the model may be gone or closed, so `stillCurrent` must be asked before any
    // member is touched.
    qv::StaleGuard alive(this);
    alive.require([this] { return _open; });
    bool saved = false;
    try {
        if (_entry) {
            const qint64 id = qvInt(field(*_entry, "id"));
            // An update sends no official flag; only creation does.
            co_await _server.update(id, values->accessMode, ids, values->memberLimit, _name);
        } else {
            co_await _server.create(_name, values->accessMode, ids, values->memberLimit, values->official);
        }
        // Reached only when the server call did not throw, so a failure leaves the form open.
        saved = true;
    } catch (const QvApiException& failure) {
        if (alive.stillCurrent())
            _showNotice(failure.message(), false);
    } catch (const std::exception& failure) {
        // Not a refusal of the server: logged, the form stays as it was.
        qCWarning(lcCall) << "Saving the voice channel failed:" << failure.what();
    }
    if (!alive.stillCurrent())
        co_return;
    // Cleared after a failure too, so the member can save again or cancel.
    _saving = false;
    emit changed();
    if (saved) {
        _open = false;
        // Emitted last, with the state already settled, so a handler sees the form as closed.
        emit closed();
    }
}

void VoiceChannelDialogModel::save()
{
    qv::startDetached(saveChannel());
}

void VoiceChannelDialogModel::cancel()
{
    // Ignored while a save runs, so the form stays open to receive its outcome.
    if (_saving)
        return;
    _open = false;
    emit closed();
}
