#include "models/message_grouping.h"

#include "core/whole_match.h"
#include "models/local_calendar_day.h"

#include <QRegularExpression>

namespace {

// The server's "yyyy-MM-dd HH:mm:ss" read into its date and its seconds of the day, without the general date
// parser (a long room reads thousands); false for any other text, or a date or time the general readers
// would treat apart (24:00:00, leap seconds).
bool readServerTime(const QString& text, QDate& date, int& secondOfDay)
{
    // Separators in place, digits elsewhere.
    if (text.size() != 19)
        return false;
    int fields[6] = {};
    int field = 0;
    // Read through the raw characters: a long room reads thousands of these.
    const char16_t* characters = reinterpret_cast<const char16_t*>(text.utf16());
    for (qsizetype i = 0; i < 19; ++i) {
        const char16_t c = characters[i];
        if (i == 4 || i == 7 || i == 10 || i == 13 || i == 16) {
            const char16_t separator = i == 10 ? u' ' : (i < 10 ? u'-' : u':');
            if (c != separator)
                return false;
            ++field;
            continue;
        }
        if (c < u'0' || c > u'9')
            return false;
        fields[field] = fields[field] * 10 + (c - u'0');
    }
    date = QDate(fields[0], fields[1], fields[2]);
    if (!date.isValid() || fields[3] > 23 || fields[4] > 59 || fields[5] > 59)
        return false;
    secondOfDay = (fields[3] * 60 + fields[4]) * 60 + fields[5];
    return true;
}

constexpr qint64 kEpochJulianDay = 2440588; // 1970-01-01

} // namespace

std::optional<QDateTime> serverTimeUtc(const QString& text)
{
    QDate date;
    int second = 0;
    if (!readServerTime(text, date, second))
        return std::nullopt;
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(second * 1000), Qt::UTC);
}

std::optional<QDateTime> messageGroupingTime(const QString& text)
{
    if (const auto utc = serverTimeUtc(text))
        return utc->toLocalTime();
    static const QRegularExpression serverTime = qv::wholeRegex(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
    QString iso = text;
    if (qv::wholeMatch(serverTime, text)) {
        iso[iso.indexOf(QLatin1Char(' '))] = QLatin1Char('T');
        iso += QLatin1Char('Z');
    }
    QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime();
}

bool messagesShareIdentity(const QvMessage* previous, const QvMessage& current, bool privateConversation)
{
    if (!previous)
        return false;
    MessageGroupingTime::readZone();
    return messagesShareIdentity(previous, current, privateConversation, MessageGroupingTime(previous->createdAt()),
                                 MessageGroupingTime(current.createdAt()));
}

MessageGroupingTime::MessageGroupingTime(const QString& text)
{
    QDate date;
    int second = 0;
    if (readServerTime(text, date, second)) {
        _msecs = ((date.toJulianDay() - kEpochJulianDay) * 86'400 + second) * 1000;
        _valid = true;
    } else if (const std::optional<QDateTime> time = messageGroupingTime(text)) {
        _msecs = time->toMSecsSinceEpoch();
        _valid = true;
    }
}

void MessageGroupingTime::readZone()
{
    qv::readLocalZone();
}

qint64 MessageGroupingTime::localDay() const
{
    if (!_localDay) {
        // The C library's local time, as the date and time classes read it, without building one per message.
        const qint64 seconds = _msecs >= 0 ? _msecs / 1000 : -((-_msecs + 999) / 1000);
        if (const std::optional<std::int64_t> read = qv::localCalendarDay(seconds)) {
            _localDay = *read;
        } else {
            const QDate day = QDateTime::fromMSecsSinceEpoch(_msecs, Qt::UTC).toLocalTime().date();
            _localDay = day.year() * 10'000LL + day.month() * 100 + day.day();
        }
    }
    return *_localDay;
}

bool messagesShareIdentity(const QvMessage* previous, const QvMessage& current, bool privateConversation,
                           const MessageGroupingTime& previousTime, const MessageGroupingTime& currentTime)
{
    if (!previous)
        return false;
    if (previous->authorId() <= 0 || previous->authorId() != current.authorId())
        return false;
    if (previous->messageKind() != u"user" || current.messageKind() != u"user")
        return false;
    if (previous->isCall() || current.isCall())
        return false;
    if (privateConversation && (previous->isEmptyLegacyCall() || current.isEmptyLegacyCall()))
        return false;
    if (current.replyTo())
        return false;
    if (previous->pinned() || current.pinned())
        return false;
    if (!previousTime.valid() || !currentTime.valid())
        return false;
    const qint64 elapsedMs = currentTime.msecs() - previousTime.msecs();
    if (elapsedMs < 0 || elapsedMs > 300'000)
        return false;
    // Read in local time only now: most pairs are decided before.
    return previousTime.localDay() == currentTime.localDay();
}
