/*
 * Holds the checks and conversions the forum screens share, as free functions that keep no state
 * between calls. Server JSON goes in and comes out as a display date, a strict flag or one list of
 * replies in id order; an exception comes out as a sentence to show. The scope check compares only
 * the values handed to it, so its answer holds for that moment.
 */
#include "ui/communities/forum/forum_rules.h"

#include "core/text_cut.h"
#include "core/whole_match.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace qv::communities {

const QString forumUnreachable = QStringLiteral(QV_TR_KEY("Impossible de joindre le forum. Réessayez."));

bool forumScopeCurrent(bool mounted, std::optional<qint64> memberNow, qint64 generationNow,
                       const std::optional<ForumRoomRef>& openRoom, const ForumRoomRef& room, qint64 owner, qint64 revision)
{
    if (!mounted || owner <= 0 || !memberNow || *memberNow != owner || generationNow != revision || !openRoom)
        return false;
    // Two absent server ids compare equal, and a changed name or permission leaves the screen
    // current.
    return openRoom->id == room.id && openRoom->type == room.type && openRoom->serverId == room.serverId;
}

QString forumDate(const Json& value)
{
    QString text = qvTextForm(value).trimmed();
    // "2024-05-01 12:30:00" becomes "2024-05-01T12:30:00" here and, having no zone, gains a "Z"
    // below; a text ending in "+02:00" keeps its own zone.
    const qsizetype blank = text.indexOf(QRegularExpression(QStringLiteral("\\s")));
    if (blank >= 0)
        text[blank] = QLatin1Char('T');
    static const QRegularExpression zone(QStringLiteral("(?:Z|[+-]\\d{2}:?\\d{2})\\z"), QRegularExpression::CaseInsensitiveOption);
    if (!zone.match(text).hasMatch())
        text += QLatin1Char('Z');
    const std::optional<QDateTime> time = qvParseIsoUtc(text);
    if (!time)
        return QString();
    // A date format, not a text: the same in every language.
    return time->toLocalTime().toString(QStringLiteral(QV_AS_WRITTEN("dd/MM/yyyy · HH:mm")));
}

bool forumSubjectComplete(const QString& title, const QString& content)
{
    return qv::codePointCount(title.trimmed()) >= 2 && !content.trimmed().isEmpty();
}

bool forumExactlyTrue(const Json& map, const char* key)
{
    // A number 1 or the string "true" gives false.
    const Json& value = qv::models::field(map, key);
    return value.is_boolean() && value.get<bool>();
}

std::vector<Json> mergeForumPosts(const std::vector<Json>& held, const std::vector<Json>& incoming)
{
    std::map<qint64, Json> byId;
    // Held goes first so that incoming overwrites it: held 5, 7 and incoming 7, 9 give 5, the
    // incoming 7, then 9. Posts without an id share key 0, so the last of them stays.
    for (const std::vector<Json>* list : {&held, &incoming})
        for (const Json& post : *list)
            byId[qvNullableInt(qv::models::field(post, "id")).value_or(0)] = post;
    std::vector<Json> merged;
    merged.reserve(byId.size());
    for (auto& [id, post] : byId)
        merged.push_back(std::move(post));
    // The map keeps them by the nullable id; the order that counts is the lenient one.
    std::stable_sort(merged.begin(), merged.end(), [](const Json& a, const Json& b) {
        return qvInt(qv::models::field(a, "id")) < qvInt(qv::models::field(b, "id"));
    });
    return merged;
}

QString forumFailureText(std::exception_ptr failure)
{
    try {
        // Rethrowing is how the stored exception's type is recovered; the pointer must hold an
        // exception.
        std::rethrow_exception(failure);
    } catch (const QvApiException& error) {
        return error.message();
    } catch (...) {
        return forumUnreachable;
    }
}

} // namespace qv::communities
