/*
 * Shows a member's server tag and runs what follows a tap on it. The badge's texts are parsed from
 * the stored tag at every read, so nothing derived can go stale. A tap goes from `open` to
 * `fetch`, which emits the preview under a number; the dialog hands that number back to
 * `answerPreview`, and `follow` then joins if needed, refreshes and selects the server. The
 * `Opening` made at the tap travels the whole way, and `currentFor` checks it again after waits
 * and before signals.
 */
#include "ui/communities/server_tag_badge.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "ui/communities/server_profile_tag.h"

#include <QPointer>

#include <cmath>

namespace qv::communities {

namespace {

// A tag handed over by a view went through the script engine, whose numbers are all doubles: the server id 12
// arrives as 12.0, which the tag's rules refuse. An integral id gets its integer back; 12.5 stays refused.
Json tagFromView(const QVariant& tag)
{
    // Works on a copy, so the tag the view reads back keeps its own numbers.
    Json json = variantToJson(tag);
    if (json.is_object()) {
        const auto id = json.find("server_id");
        if (id != json.end() && id->is_number_float()) {
            const double value = id->get<double>();
            // The bound is 2 to the power 53, up to which a double holds whole numbers exactly, so
            // the cast loses nothing. NaN fails the first test because it equals nothing, and
            // infinity fails the second; both stay floats.
            if (std::trunc(value) == value && std::abs(value) <= 9007199254740992.0)
                *id = static_cast<qint64>(value);
        }
    }
    return json;
}

// A value of any other type than text counts as empty, so a number sent as a path or description
// is dropped rather than printed.
QString nonEmptyText(const Json& map, const char* key)
{
    const Json& value = qv::models::field(map, key);
    return value.is_string() ? toQString(value) : QString();
}

} // namespace

// A missing or null name becomes the translated "Serveur", while an empty string stays empty and
// another type is shown in its text form. The count texts are filled in any case; `showCounts`
// tells whether to show them and depends on "member_count" alone. The plural starts at 2, so 0
// gives the singular form, as French wants.
QVariantMap serverTagPreviewCard(const Json& server, bool needsInvitation, const std::function<QString(QString)>& image)
{
    const Json& name = qv::models::field(server, "name");
    const QString banner = nonEmptyText(server, "banner_path");
    const QString icon = nonEmptyText(server, "icon_path");
    const bool counts = !qv::models::field(server, "member_count").is_null();
    const AppLanguage& language = AppLanguage::current();
    const qint64 members = qvInt(qv::models::field(server, "member_count"));
    const QString shownName = name.is_string() ? toQString(name)
                              : name.is_null() ? language.text(QStringLiteral(QV_TR_KEY("Serveur")))
                                               : qvTextForm(name);
    // `image` may be an empty function, and calling one would throw, hence the test before each
    // use. `hasIcon` looks at the path alone, so it can be true while `iconSource` is empty.
    return {{QStringLiteral("name"), shownName},
            {QStringLiteral("description"), nonEmptyText(server, "description")},
            {QStringLiteral("bannerSource"), banner.isEmpty() || !image ? QString() : image(banner)},
            {QStringLiteral("iconSource"), icon.isEmpty() || !image ? QString() : image(icon)},
            {QStringLiteral("hasIcon"), !icon.isEmpty()},
            {QStringLiteral("showCounts"), counts},
            {QStringLiteral("membersText"),
             language.text(members >= 2 ? QStringLiteral(QV_TR_KEY("{count} membres")) : QStringLiteral(QV_TR_KEY("{count} membre")),
                           {{QStringLiteral("count"), members}})},
            {QStringLiteral("onlineText"),
             language.text(QStringLiteral(QV_TR_KEY("{count} en ligne")),
                           {{QStringLiteral("count"), qvInt(qv::models::field(server, "online_count"))}})},
            {QStringLiteral("needsInvitation"), needsInvitation}};
}

ServerTagBadgeModel::ServerTagBadgeModel(QObject* parent) : QObject(parent), _access(CommunityAccess::defaultAccess()) {}

ServerTagBadgeModel::ServerTagBadgeModel(CommunityAccess access, QObject* parent) : QObject(parent), _access(std::move(access))
{
}

void ServerTagBadgeModel::setMemberId(qint64 id)
{
    // Writing the same value again stays silent, so bindings are not evaluated for nothing.
    if (id == _memberId)
        return;
    _memberId = id;
    emit changed();
}

// One `changed` covers the tag and the properties derived from it, which parse it anew when read.
void ServerTagBadgeModel::setTag(const QVariant& tag)
{
    if (tag == _tag)
        return;
    _tag = tag;
    emit changed();
}

bool ServerTagBadgeModel::valid() const
{
    return ServerProfileTag::parse(tagFromView(_tag)).has_value();
}

QString ServerTagBadgeModel::label() const
{
    const std::optional<ServerProfileTag> tag = ServerProfileTag::parse(tagFromView(_tag));
    return tag ? tag->label : QString();
}

QString ServerTagBadgeModel::serverName() const
{
    const std::optional<ServerProfileTag> tag = ServerProfileTag::parse(tagFromView(_tag));
    return tag ? tag->serverName : QString();
}

QString ServerTagBadgeModel::iconSource() const
{
    // A plain network image of the stored path.
    const std::optional<ServerProfileTag> tag = ServerProfileTag::parse(tagFromView(_tag));
    // A valid tag may still come without an icon path, since a bad path drops the icon and keeps
    // the label.
    return tag && tag->iconPath && _access.mediaAddress ? _access.mediaAddress(*tag->iconPath) : QString();
}

// An opening holds while the same member is signed in within the same session generation: one made
// by member 7 in generation 3 ends in generation 4, even for member 7. With nobody signed in the
// optional is empty and equals no id. A missing `sessionGeneration` counts as 0 here and in
// `open`, so the two still match.
bool ServerTagBadgeModel::currentFor(const Opening& opening) const
{
    const std::optional<qint64> viewer = _access.memberId ? _access.memberId() : std::nullopt;
    const qint64 generation = _access.sessionGeneration ? _access.sessionGeneration() : 0;
    return opening.viewer != 0 && viewer == opening.viewer && generation == opening.generation;
}

void ServerTagBadgeModel::report(const Opening& opening, std::exception_ptr failure)
{
    // Shown only while the tap still holds; dropped otherwise.
    if (currentFor(opening))
        emit failed(communityFailureText(failure));
}

void ServerTagBadgeModel::open()
{
    // Viewer and generation are taken at the tap, before any wait; taken later, they could
    // describe another session and the check would prove nothing.
    Opening opening;
    opening.viewer = _access.memberId ? _access.memberId().value_or(0) : 0;
    opening.generation = _access.sessionGeneration ? _access.sessionGeneration() : 0;
    // Nobody signed in: nothing to ask for, and nobody to show an answer to.
    if (opening.viewer == 0)
        return;
    qv::startQuietly(fetch(opening), "server tag preview", lcUi());
}

// `opening` comes by value because the coroutine outlives the caller's local variable.
QCoro::Task<void> ServerTagBadgeModel::fetch(Opening opening)
{
    // The badge can be destroyed during the wait. From there on its members are reached through
    // `self`, after a null test.
    const QPointer<ServerTagBadgeModel> self(this);
    Json fields = Json::object();
    fields["target_user_id"] = _memberId;
    fields["expected_user_id"] = opening.viewer;
    Json reply;
    try {
        reply = co_await _access.action(QStringLiteral("server_tag_preview"), std::move(fields));
    } catch (...) {
        if (self)
            self->report(opening, std::current_exception());
        co_return;
    }
    if (!self || !self->currentFor(opening))
        co_return;
    const Json server = qv::models::mapOrEmpty(qv::models::field(reply, "server"));
    opening.member = qvBool(qv::models::field(reply, "member"));
    const bool canJoin = qvBool(qv::models::field(reply, "can_join"));
    opening.serverId = qvInt(qv::models::field(server, "id"));
    const int id = ++self->_nextOpening;
    // Stored before the signal: a directly connected slot may call `answerPreview` at once and
    // must find the number.
    self->_openings[id] = opening;
    // An invitation is needed when the viewer is neither a member nor allowed to join; either one
    // being true clears it.
    emit self->previewReady(id, serverTagPreviewCard(server, !opening.member && !canJoin, self->_access.mediaImage),
                            opening.member, canJoin);
}

void ServerTagBadgeModel::answerPreview(int id, bool go)
{
    const auto found = _openings.find(id);
    if (found == _openings.end())
        return;
    // Copied first, because erasing destroys the entry `found` points to. The entry goes whatever
    // the answer, so a second answer with the same number does nothing.
    const Opening opening = found->second;
    _openings.erase(found);
    if (!go || !currentFor(opening))
        return;
    qv::startQuietly(follow(opening), "server tag join", lcUi());
}

QCoro::Task<void> ServerTagBadgeModel::follow(Opening opening)
{
    const QPointer<ServerTagBadgeModel> self(this);
    // The coroutine's own copy keeps these functions alive if the badge is destroyed during a
    // wait.
    const CommunityAccess access = _access;
    const qint64 target = _memberId;
    try {
        // A member skips the join and goes straight to the refresh and the selection.
        if (!opening.member) {
            Json fields = Json::object();
            fields["target_user_id"] = target;
            fields["expected_user_id"] = opening.viewer;
            co_await access.action(QStringLiteral("join_server_tag"), std::move(fields));
        }
        if (!self || !self->currentFor(opening))
            co_return;
        // Refreshed before selecting, so that a server just joined can be in the list by then.
        if (access.refreshAll)
            co_await access.refreshAll();
        // The joined (or already joined) server opens; one not yet listed changes nothing.
        if (self && self->currentFor(opening) && access.selectServer)
            co_await access.selectServer(opening.serverId);
    } catch (...) {
        // A failed join, refresh or selection ends here alike, and a failure at one step skips
        // those after it.
        if (self)
            self->report(opening, std::current_exception());
    }
}

} // namespace qv::communities
