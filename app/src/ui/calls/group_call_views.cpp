/*
 * Builds the variant maps that the group-call banner, home card, join button and call event card
 * show. Participants are read from the server's JSON one by one, with names, initials and limits
 * taken from the call view rules so that the views agree on them. An image callback turns a stored
 * avatar path into the address to show. Most texts are translated here, but the join button's
 * labels go out as source text.
 */
#include "ui/calls/group_call_views.h"

#include "l10n/app_language.h"
#include "l10n/stand_in_names.h"
#include "l10n/translation_key.h"

#include "models/group_call_presence.h"
#include "models/qv_message.h"
#include "models/qv_readers.h"
#include "models/windows_home_overview.h"
#include "ui/calls/call_view_rules.h"

namespace qv::calls {

using qv::models::field;

namespace {

using qv::models::textOf;

} // namespace

QString presenceLabel(const GroupCallPresence& presence)
{
    return callCountLabel(presence.participants.size());
}

// The count serves twice: it picks the message key and it fills the {count} placeholder. The
// banner and the home card both come through here, so their wording stays the same.
QString callCountLabel(std::size_t count)
{
    return AppLanguage::current().text(GroupCallPresence::countKey(count),
                                       {{QStringLiteral("count"), QString::number(count)}});
}

// The message picks the key from its own state, and the shown author's name fills {name}.
// callEventDetail works the same way with the detail key.
QString callEventTitle(const QvMessage& message)
{
    return AppLanguage::current().text(message.callTitleKey(), {{QStringLiteral("name"), qv::l10n::shownAuthor(message)}});
}

QString callEventDetail(const QvMessage& message)
{
    return AppLanguage::current().text(message.callDetailKey(), {{QStringLiteral("name"), qv::l10n::shownAuthor(message)}});
}

// Participants are converted whole, with all their server fields, whereas presenceBannerView
// reduces each one to what a chip shows.
QVariantMap presenceMap(const GroupCallPresence& presence)
{
    QVariantList participants;
    for (const Json& p : presence.participants)
        participants.push_back(qv::jsonToVariant(p));
    return {{QStringLiteral("id"), presence.id},
            {QStringLiteral("conversation_id"), presence.conversationId},
            {QStringLiteral("status"), presence.status},
            {QStringLiteral("participants"), participants}};
}

// `image` may be an empty callback: the avatar is then an empty string, as for a member without a
// picture, and the callback is not called. Being in the call turns joining off whatever canJoin
// says.
QVariantMap presenceBannerView(const GroupCallPresence& presence, const ImageAddress& image, bool inCall, bool canJoin)
{
    QVariantList chips;
    for (const Json& p : presence.participants) {
        const Json& username = field(p, "username");
        const QString text = username.is_string() ? qv::toQString(username) : QString();
        const QString avatar = textOf(p, "avatar_path");
        chips.push_back(QVariantMap{
            {QStringLiteral("name"), username.is_string() ? text : unnamedMember()},
            // An empty name shows "?"; an absent one the first character of "Membre" (translated).
            {QStringLiteral("initial"), firstGrapheme(username.is_string() ? text : unnamedMember())},
            {QStringLiteral("avatar"), avatar.isEmpty() || !image ? QString() : image(avatar)},
            {QStringLiteral("muted"), qvBool(field(p, "is_muted"))},
            {QStringLiteral("sharing"), qvBool(field(p, "is_screen_sharing"))},
            {QStringLiteral("tooltip"), presenceChipTooltip(p)}});
    }
    return {{QStringLiteral("label"), presenceLabel(presence)},
            {QStringLiteral("inCall"), inCall},
            {QStringLiteral("joinEnabled"), !inCall && canJoin},
            {QStringLiteral("chips"), chips}};
}

QVariantMap groupCallCardView(const QvHomeGroupCall& call, const ImageAddress& image, bool inCall)
{
    QVariantList avatars;
    // The loop stops at the limit that presenceOverflowBadge subtracts, so pictures and badge add
    // up: seven participants give five avatars and "+2", while the line still counts all seven.
    for (size_t i = 0; i < call.participants.size() && int(i) < presenceCardAvatars; ++i) {
        const Json& p = call.participants[i];
        const Json& username = field(p, "username");
        // An absent name becomes "Membre" in the interface language, but an empty one stays empty
        // and so has no initials, unlike the "?" of a banner chip.
        const QString name = username.is_string() ? qv::toQString(username) : unnamedMember();
        const Json& color = field(p, "profile_color");
        const QString avatar = textOf(p, "avatar_path");
        avatars.push_back(QVariantMap{
            {QStringLiteral("name"), name},
            {QStringLiteral("initials"), graphemeInitials(name)},
            {QStringLiteral("color"), color.is_string() ? qv::toQString(color) : QStringLiteral("#7c8cff")},
            {QStringLiteral("avatar"), avatar.isEmpty() || !image ? QString() : image(avatar)}});
    }
    return {{QStringLiteral("conversationId"), call.room.id()},
            {QStringLiteral("title"), qv::l10n::shownRoomName(call.room)},
            {QStringLiteral("line"), presenceCardLine(callCountLabel(call.participants.size()), call.ringing)},
            {QStringLiteral("avatars"), avatars},
            {QStringLiteral("overflow"), presenceOverflowBadge(int(call.participants.size()))},
            {QStringLiteral("inCall"), inCall}};
}

// Being in the call is tested before joining, so the button changes to the check mark even if the
// joining flag is still set. The button can be pressed in the last state alone.
QVariantMap groupCallJoinButton(bool inCall, bool joining)
{
    if (inCall)
        return {{QStringLiteral("label"), QStringLiteral(QV_TR_KEY("Vous êtes en appel"))},
                {QStringLiteral("icon"), QStringLiteral("check")},
                {QStringLiteral("enabled"), false}};
    if (joining)
        return {{QStringLiteral("label"), QStringLiteral(QV_TR_KEY("Connexion…"))},
                {QStringLiteral("icon"), QStringLiteral("call")},
                {QStringLiteral("enabled"), false}};
    return {{QStringLiteral("label"), QStringLiteral(QV_TR_KEY("Rejoindre"))},
            {QStringLiteral("icon"), QStringLiteral("call")},
            {QStringLiteral("enabled"), true}};
}

// The symbol and accent come from the event name, while the title and detail use keys chosen by
// the message itself. A creation time that does not read leaves "time" empty and the rest of the
// card intact.
QVariantMap callEventView(const QvMessage& message)
{
    const CallEventLook look = callEventLook(message.callEvent());
    return {{QStringLiteral("symbol"), look.symbol},
            {QStringLiteral("accent"), look.accent},
            {QStringLiteral("title"), callEventTitle(message)},
            {QStringLiteral("detail"), callEventDetail(message)},
            {QStringLiteral("time"), callEventTime(message.createdAt())}};
}

} // namespace qv::calls
