/*
 * Extracts invitation tokens from command-line links and hand-over payloads, and keeps them in a
 * list until they are acknowledged. The parsers answer unusable input with an empty string, and
 * PendingInvites::queue checks the token once more, so the list holds valid tokens whatever their
 * source. Reading the oldest token leaves it in place; only acknowledge takes it out.
 */
#include "invites.h"

#include <algorithm>
#include <array>

#ifndef QUORVANE_INVITE_HOST
// A bare host name, without scheme or slash: ParseInviteArgument puts both around it.
#define QUORVANE_INVITE_HOST "invite.quorvane.example"
#endif
#ifndef QUORVANE_WEBSITE_HOST
#define QUORVANE_WEBSITE_HOST "quorvane.example"
#endif

namespace quorvane::host {

namespace {

constexpr std::string_view studyPrefix = "study:";
constexpr std::size_t studyDigits = 64;
constexpr std::size_t minCodeLength = 6;
constexpr std::size_t maxCodeLength = 32;

bool isLowerHex(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isCodeCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of the text, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

std::string_view inviteHost()
{
    return QUORVANE_INVITE_HOST;
}

std::string_view websiteHost()
{
    return QUORVANE_WEBSITE_HOST;
}

bool IsValidInviteToken(std::string_view text)
{
    if (startsWith(text, studyPrefix)) {
        const std::string_view rest = text.substr(studyPrefix.size());
        return rest.size() == studyDigits && isLowerHex(rest);
    }
    return text.size() >= minCodeLength && text.size() <= maxCodeLength &&
           std::all_of(text.begin(), text.end(), isCodeCharacter);
}

std::string ParseInviteArgument(std::string_view argument)
{
    const std::array<std::string, 4> studyPrefixes = {
        "quorvane://study/",
        "https://" + std::string(inviteHost()) + "/study/",
        "https://" + std::string(websiteHost()) + "/invite/study/",
        "https://www." + std::string(websiteHost()) + "/invite/study/",
    };
    // The first matching prefix decides. Exactly 64 digits must follow it, so a trailing slash or
    // a query makes the link invalid.
    for (const std::string& prefix : studyPrefixes) {
        if (!startsWith(argument, prefix))
            continue;
        const std::string_view rest = argument.substr(prefix.size());
        if (rest.size() == studyDigits && isLowerHex(rest))
            return std::string(studyPrefix) + std::string(rest);
        return {};
    }
    constexpr std::string_view invitePrefix = "quorvane://invite/";
    if (startsWith(argument, invitePrefix)) {
        const std::string_view rest = argument.substr(invitePrefix.size());
        // The length test keeps study tokens out of this link form: "study:" and 64 digits are 70
        // characters, a valid token but above maxCodeLength.
        if (rest.size() <= maxCodeLength && IsValidInviteToken(rest))
            return std::string(rest);
    }
    return {};
}

std::string ParseCopyDataInvite(const std::uint8_t* data, std::size_t size)
{
    if (!data)
        return {};
    // Sizes include the closing NUL: 7 to 33 bytes for a code, 71 for a study token.
    const bool codeSize = size >= minCodeLength + 1 && size <= maxCodeLength + 1;
    const bool studySize = size == studyPrefix.size() + studyDigits + 1;
    if (!codeSize && !studySize)
        return {};
    // The last byte must be the only NUL, so no token is silently cut short at an inner one.
    if (data[size - 1] != 0 || std::find(data, data + size - 1, 0) != data + size - 1)
        return {};
    std::string text(reinterpret_cast<const char*>(data), size - 1);
    return IsValidInviteToken(text) ? text : std::string();
}

// The token is not checked here; ParseCopyDataInvite does that on the receiving side.
std::vector<std::uint8_t> CopyDataInvitePayload(std::string_view token)
{
    std::vector<std::uint8_t> payload(token.begin(), token.end());
    payload.push_back(0);
    return payload;
}

bool PendingInvites::queue(const std::string& token)
{
    // An invalid token, a full list and a duplicate all give the same false.
    if (!IsValidInviteToken(token) || _tokens.size() >= maxPendingInvites ||
        std::find(_tokens.begin(), _tokens.end(), token) != _tokens.end())
        return false;
    _tokens.push_back(token);
    return true;
}

std::optional<std::string> PendingInvites::oldest() const
{
    if (_tokens.empty())
        return std::nullopt;
    return _tokens.front();
}

void PendingInvites::acknowledge(const std::string& token)
{
    _tokens.erase(std::remove(_tokens.begin(), _tokens.end(), token), _tokens.end());
}

} // namespace quorvane::host
