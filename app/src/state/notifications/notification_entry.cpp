/*
 * Turns one server item into a notification entry, or into nothing if a required part is
 * malformed. tryParse() checks the outer fields first, then has the destination rebuilt according
 * to the kind, and reads the date and the texts last. The destination is written anew from checked
 * values instead of being copied, so unexpected keys do not get through. The id inside the item's
 * own identifier must agree with the id in its destination.
 */
#include "state/notifications/notification_entry.h"

#include "core/text_cut.h"
#include "core/whole_match.h"
#include "models/qv_readers.h"

#include <limits>

namespace {

// An integer above 0, or a text of up to 19 digits without a leading zero whose value fits 64 bits.
std::optional<qint64> positiveId(const qv::Json& value)
{
    // Must precede the signed test, because the JSON library also reports unsigned numbers as
    // integers. Reading a value above the signed 64-bit maximum as signed would give a wrong
    // number.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number == 0 || number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        return number > 0 ? std::optional<qint64>(number) : std::nullopt;
    }
    if (value.is_string()) {
        static const auto digits = qv::wholeRegex(QStringLiteral("[1-9][0-9]{0,18}"));
        const auto text = QString::fromStdString(value.get<std::string>());
        if (!qv::wholeMatch(digits, text))
            return std::nullopt;
        // Nineteen digits can still be too many: "9999999999999999999" matches the pattern but
        // exceeds 9223372036854775807, so the conversion reports failure.
        bool ok = false;
        const auto number = text.toLongLong(&ok);
        return ok && number > 0 ? std::optional<qint64>(number) : std::nullopt;
    }
    return std::nullopt;
}

// Gives a shared null value for a missing key, so callers can test the type without first testing
// presence. A missing key and an explicit null therefore look the same. The result is a reference
// into the map and must not outlive it.
const qv::Json& member(const qv::Json& map, const char* key)
{
    static const qv::Json none;
    const auto found = map.find(key);
    return found == map.end() ? none : *found;
}

bool isText(const qv::Json& value, const char* expected)
{
    return value.is_string() && value.get<std::string>() == expected;
}

// The ":"-separated part `index` of the id.
QString idPart(const QString& id, int index)
{
    return id.section(QLatin1Char(':'), index, index);
}

// "YYYY-MM-DDTHH:MM:SSZ" of a real date and time, year 1970 or later.
std::optional<QDateTime> creationTime(const qv::Json& value)
{
    static const auto form = qv::wholeRegex(QStringLiteral("([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})Z"));
    if (!value.is_string())
        return std::nullopt;
    const auto text = QString::fromStdString(value.get<std::string>());
    const auto match = qv::wholeMatchResult(form, text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // The pattern only checks the digits; this refuses impossible values such as 30 February or
    // hour 24.
    if (!date.isValid() || !time.isValid() || date.year() < 1970)
        return std::nullopt;
    QDateTime moment(date, time, Qt::UTC);
    // Writing the moment back must give the very same text, so a value that Qt would adjust is
    // refused.
    if (moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")) != text)
        return std::nullopt;
    return moment;
}

// A missing or null text becomes empty and does not reject the item. The limit counts code points,
// so a cut does not split a surrogate pair.
QString textOf(const qv::Json& value, qsizetype limit)
{
    if (value.is_null())
        return {};
    return qv::cutCodePoints(qvTextForm(value), limit);
}

// The destination kept for `kind`, or null when it breaks a rule.
qv::Json keptDestination(const QString& kind, const QString& id, const qv::Json& destination)
{
    const auto& type = member(destination, "type");
    if (kind == QLatin1String("mention") || kind == QLatin1String("reply")) {
        // The id is "m:" and the message id: "m:42" is accepted with message_id 42 or "42", and
        // refused with 43.
        static const auto idForm = qv::wholeRegex(QStringLiteral("m:[1-9][0-9]{0,18}"));
        const auto& roomType = member(destination, "room_type");
        const auto roomId = positiveId(member(destination, "room_id"));
        const auto messageId = positiveId(member(destination, "message_id"));
        if (!qv::wholeMatch(idForm, id) || !isText(type, "message")
            || !(isText(roomType, "public") || isText(roomType, "private")) || !roomId || !messageId
            || idPart(id, 1) != QString::number(*messageId))
            return nullptr;
        return qv::Json{{"type", "message"}, {"room_type", roomType}, {"room_id", *roomId}, {"message_id", *messageId}};
    }
    if (kind == QLatin1String("friend_request")) {
        // Only the middle number is compared with the destination; the last one, of 1 to 11
        // digits, is checked for its form alone.
        static const auto idForm = qv::wholeRegex(QStringLiteral("f:[1-9][0-9]{0,18}:[1-9][0-9]{0,10}"));
        const auto userId = positiveId(member(destination, "user_id"));
        if (!qv::wholeMatch(idForm, id) || !isText(type, "friend_request") || !userId
            || idPart(id, 1) != QString::number(*userId))
            return nullptr;
        return qv::Json{{"type", "friend_request"}, {"user_id", *userId}};
    }
    // Any kind other than those above is handled as an event, so the caller must have refused
    // unknown kinds already.
    static const auto idForm =
        qv::wholeRegex(QStringLiteral("e:[1-9][0-9]{0,18}:[1-9][0-9]{0,10}:(?:5|15|30|60|1440)"));
    const auto eventId = positiveId(member(destination, "event_id"));
    if (!qv::wholeMatch(idForm, id) || !isText(type, "event") || !eventId || idPart(id, 1) != QString::number(*eventId))
        return nullptr;
    qv::Json kept{{"type", "event"}, {"event_id", *eventId}};
    // A server_id that is present must be valid, and an explicit null rejects the entry. The voice
    // channel below is more lenient: null there counts as absent.
    if (destination.contains("server_id")) {
        const auto serverId = positiveId(member(destination, "server_id"));
        if (!serverId)
            return nullptr;
        kept["server_id"] = *serverId;
    }
    if (const auto& channel = member(destination, "voice_channel_id"); !channel.is_null()) {
        const auto channelId = positiveId(channel);
        if (!channelId)
            return nullptr;
        kept["voice_channel_id"] = *channelId;
    }
    return kept;
}

} // namespace

std::optional<QvNotificationEntry> QvNotificationEntry::tryParse(const qv::Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto& id = member(value, "id");
    const auto& kind = member(value, "kind");
    const auto& destination = member(value, "destination");
    if (!id.is_string() || !kind.is_string() || !destination.is_object())
        return std::nullopt;
    QvNotificationEntry entry;
    entry._id = QString::fromStdString(id.get<std::string>());
    entry._kind = QString::fromStdString(kind.get<std::string>());
    // The length is in UTF-16 units, as QString counts them, and an id that is too long is
    // refused, not cut.
    if (entry._id.size() > idMaxLength)
        return std::nullopt;
    static const QStringList kinds{QStringLiteral("mention"), QStringLiteral("reply"), QStringLiteral("friend_request"),
                                   QStringLiteral("event_reminder")};
    // Must come before keptDestination(), which would otherwise take an unknown kind for an event
    // reminder.
    if (!kinds.contains(entry._kind))
        return std::nullopt;
    entry._destination = keptDestination(entry._kind, entry._id, destination);
    if (entry._destination.is_null())
        return std::nullopt;
    const auto created = creationTime(member(value, "created_at"));
    if (!created)
        return std::nullopt;
    entry._createdAt = *created;
    entry._title = textOf(member(value, "title"), titleMaxCodePoints);
    entry._body = textOf(member(value, "body"), bodyMaxCodePoints);
    const auto& read = member(value, "read");
    // A missing or non-boolean value means unread; unlike the fields above it does not reject the
    // item.
    entry._read = read.is_boolean() && read.get<bool>();
    return entry;
}

QvNotificationEntry QvNotificationEntry::asRead() const
{
    auto copy = *this;
    copy._read = true;
    return copy;
}
