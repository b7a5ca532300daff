// The request head that reaches the sign-in return's loopback listener (anything on the machine can write
// to its port): it is the browser's return only as a GET of the return path over HTTP/1.x, and a found
// return holds nothing but its ticket and its refusal.
#include "fuzz_check.h"

#include "ui/shell/discord_return_request.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray head(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto request = qv::shell::readDiscordReturnRequest(head);
    if (request) {
        check(head.startsWith("GET /quorvane-discord"));
        const QByteArray rest = head.mid(qsizetype(sizeof "GET /quorvane-discord") - 1);
        check(rest.startsWith(' ') || rest.startsWith('?'));
        // A ticket comes only from the query.
        check(request->ticket.isEmpty() || rest.startsWith('?'));
        check(!request->refused || rest.startsWith('?'));
    }
    return 0;
}
