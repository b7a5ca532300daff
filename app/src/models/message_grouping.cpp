#include "models/message_grouping.h"

#include "core/whole_match.h"

#include <QRegularExpression>

std::optional<QDateTime> messageGroupingTime(const QString& text)
{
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
    const auto before = messageGroupingTime(previous->createdAt());
    const auto after = messageGroupingTime(current.createdAt());
    if (!before || !after)
        return false;
    const qint64 elapsedMs = before->msecsTo(*after);
    if (elapsedMs < 0 || elapsedMs > 300'000)
        return false;
    return before->date() == after->date();
}
