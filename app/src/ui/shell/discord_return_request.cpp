/*
 * Parses the first line of an HTTP request and, when it is a GET of the exact return path, takes
 * the ticket and the presence of an error from its query. Header lines are ignored.
 */
#include "ui/shell/discord_return_request.h"

#include <QList>
#include <QUrlQuery>

namespace qv::shell {

std::optional<DiscordReturnRequest> readDiscordReturnRequest(const QByteArray& requestHead)
{
    static const QByteArray returnPath = QByteArrayLiteral("/quorvane-discord");
    const QByteArray requestLine = requestHead.left(requestHead.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || parts[0] != "GET" || !parts[2].startsWith("HTTP/1."))
        return std::nullopt;
    const QByteArray& target = parts[1];
    const qsizetype mark = target.indexOf('?');
    // The path must match in full, so a trailing slash is refused; a missing query is accepted and
    // gives an empty ticket.
    if ((mark < 0 ? target : target.left(mark)) != returnPath)
        return std::nullopt;
    // Form decoding of the query: '+' stands for a space.
    QByteArray query = mark < 0 ? QByteArray() : target.mid(mark + 1);
    // Done before percent-decoding, so that an encoded plus survives: a+b%2Bc reads as "a b+c".
    query.replace('+', "%20");
    const QUrlQuery items(QString::fromLatin1(query));
    DiscordReturnRequest request;
    request.ticket = items.queryItemValue(QStringLiteral("ticket"), QUrl::FullyDecoded);
    request.refused = !items.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded).isEmpty();
    return request;
}

} // namespace qv::shell
