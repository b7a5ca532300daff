#pragma once
// What the browser's return from the Discord sign-in asks of the loopback listener, read from the request
// head it sent (the bytes before the blank line). Anything on this machine can write to the listener's
// port: only a GET of the return path counts, and nothing of it but the ticket and the refusal is kept.
#include <QByteArray>
#include <QString>

#include <optional>

namespace qv::shell {

struct DiscordReturnRequest {
    // The query's "ticket", decoded; empty when there is none.
    QString ticket;
    // The query has a non-empty "error": the browser came back refused.
    bool refused = false;
};

// None when the head is not a GET of /quorvane-discord over HTTP/1.x (the listener answers 404).
std::optional<DiscordReturnRequest> readDiscordReturnRequest(const QByteArray& requestHead);

} // namespace qv::shell
