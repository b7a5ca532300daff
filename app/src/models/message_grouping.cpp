#include "models/message_grouping.h"

#include "core/whole_match.h"

#include <QRegularExpression>

std::optional<QDateTime> serverTimeUtc(const QString& text)
{
    // "yyyy-MM-dd HH:mm:ss": separators in place, digits elsewhere.
    if (text.size() != 19)
        return std::nullopt;
    int fields[6] = {};
    int field = 0;
    for (qsizetype i = 0; i < 19; ++i) {
        const char16_t c = text[i].unicode();
        if (i == 4 || i == 7 || i == 10 || i == 13 || i == 16) {
            const char16_t separator = i == 10 ? u' ' : (i < 10 ? u'-' : u':');
            if (c != separator)
                return std::nullopt;
            ++field;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        fields[field] = fields[field] * 10 + (c - u'0');
    }
    const QDate date(fields[0], fields[1], fields[2]);
    // 24:00:00 and leap seconds are left to the general reader.
    if (!date.isValid() || fields[3] > 23 || fields[4] > 59 || fields[5] > 59)
        return std::nullopt;
    return QDateTime(date, QTime(fields[3], fields[4], fields[5]), Qt::UTC);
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
    return messagesShareIdentity(previous, current, privateConversation, messageGroupingTime(previous->createdAt()),
                                 messageGroupingTime(current.createdAt()));
}

bool messagesShareIdentity(const QvMessage* previous, const QvMessage& current, bool privateConversation,
                           const std::optional<QDateTime>& before, const std::optional<QDateTime>& after)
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
    if (!before || !after)
        return false;
    const qint64 elapsedMs = before->msecsTo(*after);
    if (elapsedMs < 0 || elapsedMs > 300'000)
        return false;
    // Read in local time only now: most pairs are decided before.
    return before->toLocalTime().date() == after->toLocalTime().date();
}
