// Invitation links as they reach the program: a command-line argument, the hand-over payload of a second
// start, and the token the application accepts from the host. A token that comes out is a valid token,
// survives the hand-over unchanged and is accepted by the application.
#include "fuzz_check.h"

#include "invites.h"
#include "state/invitation_links.h"

#include <QString>

#include <string>

using namespace quorvane::host;

namespace {

void checkToken(const std::string& token)
{
    if (token.empty())
        return;
    check(IsValidInviteToken(token));
    const std::vector<std::uint8_t> payload = CopyDataInvitePayload(token);
    check(ParseCopyDataInvite(payload.data(), payload.size()) == token);
    check(isNativeInviteToken(QString::fromStdString(token)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkToken(ParseInviteArgument(text));
    checkToken(ParseCopyDataInvite(data, size));
    // The two sides agree on what a token is.
    const QString utf16 = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (utf16.toStdString() == text)
        check(IsValidInviteToken(text) == isNativeInviteToken(utf16));

    PendingInvites pending;
    pending.queue(text);
    return 0;
}
