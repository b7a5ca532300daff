// Invitation tokens: the links that reach the program on its command line, the hand-over payload of a second
// start, and the pending list that the application fetches and acknowledges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::host {

// The hand-over message's tag ("QVI1").
inline constexpr std::uint32_t inviteCopyDataTag = 0x51564931;
inline constexpr std::size_t maxPendingInvites = 8;

// The hosts of the https links (build settings).
std::string_view inviteHost();
std::string_view websiteHost();

// "study:" and 64 lower-case hexadecimal digits, or 6 to 32 of A-Z a-z 0-9 _ -.
bool IsValidInviteToken(std::string_view text);
// The token of one UTF-8 command-line argument, or empty.
std::string ParseInviteArgument(std::string_view argument);
// The token of a hand-over payload (the token's bytes and one NUL), or empty.
std::string ParseCopyDataInvite(const std::uint8_t* data, std::size_t size);
// The hand-over payload of a token.
std::vector<std::uint8_t> CopyDataInvitePayload(std::string_view token);

// The tokens waiting for the application, oldest first: at most 8, no duplicates, never written anywhere.
class PendingInvites {
public:
    // Appends a valid token that is not pending yet while fewer than 8 are; true when it was appended.
    bool queue(const std::string& token);
    std::optional<std::string> oldest() const;
    // Removes every copy of the token.
    void acknowledge(const std::string& token);
    const std::vector<std::string>& tokens() const { return _tokens; }

private:
    std::vector<std::string> _tokens;
};

} // namespace quorvane::host
