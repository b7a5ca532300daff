/*
 * Follows an invite from the text it arrives in to the list where it waits. A token is a short
 * code or a study id, and the same token rules apply whether it comes from a command-line link or
 * from the bytes another process hands over. Refused input gives an empty token. Valid tokens
 * queue in a bounded list until acknowledged, and hand-over frames are rebuilt from a byte stream
 * that may be split anywhere.
 */
#include "hand_over.h"
#include "invites.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvane::host;

namespace {
// Sixty-four lowercase hex digits, the exact length and case a study id needs. Its first digit is
// cut off or one is added to test the neighbouring lengths.
const std::string hex64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string code32(32, 'a');
} // namespace

TEST(InviteToken, StudyAndCodeForms)
{
    // Short codes run from 6 to 32 characters of letters, digits, hyphen and underscore, so both
    // ends and their neighbours 5 and 33 are tried.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"abcdef", true},
        {"A-b_9Z", true},
        {code32, true},
        {"abcde", false},
        {code32 + "a", false},
        {"abc.def", false},
        {"abcd\xc3\xa9", false},
        {"study:" + hex64, true},
        {"study:" + std::string(64, 'A'), false},
        {"study:" + hex64.substr(1), false},
        {"study:abcdef", false},  // judged by the study rule alone
        {"", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(IsValidInviteToken(text), valid) << text;
}

TEST(InviteToken, ArgumentForms)
{
    const std::string web(websiteHost());
    const std::string invite(inviteHost());
    // The path depends on the host: the invite host takes /study/ directly, while the website
    // needs /invite/study/. Matching is exact, so a capitalised scheme, a leading space, a
    // trailing slash or a query gives no token. A study id is also refused under the plain invite
    // path, although the token itself would be valid.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"quorvane://study/" + hex64, "study:" + hex64},
        {"https://" + invite + "/study/" + hex64, "study:" + hex64},
        {"https://" + web + "/invite/study/" + hex64, "study:" + hex64},
        {"https://www." + web + "/invite/study/" + hex64, "study:" + hex64},
        {"quorvane://study/" + std::string(64, 'A'), ""},
        {"quorvane://study/" + hex64.substr(1), ""},
        {"quorvane://study/" + hex64 + "0", ""},
        {"quorvane://study/" + hex64 + "/", ""},
        {"quorvane://study/" + hex64 + "?a=1", ""},
        {"quorvane://invite/abcde", ""},
        {"quorvane://invite/abcdef", "abcdef"},
        {"quorvane://invite/" + code32, code32},
        {"quorvane://invite/" + code32 + "a", ""},
        {"quorvane://invite/abc.def", ""},
        {"quorvane://invite/study:" + hex64, ""},
        {"QUORVANE://invite/abcdef", ""},
        {" quorvane://invite/abcdef", ""},
        {"https://" + web + "/invite/abcdef", ""},
        {"--quorvane-restart-after-pid=12", ""},
    };
    for (const auto& [argument, token] : cases)
        EXPECT_EQ(ParseInviteArgument(argument), token) << argument;
}

TEST(InviteToken, HandOverPayload)
{
    // Builds a payload as the sender would, with the final NUL counted in its size; passing false
    // leaves the NUL out.
    auto bytes = [](const std::string& text, bool nul = true) {
        std::vector<std::uint8_t> out(text.begin(), text.end());
        if (nul)
            out.push_back(0);
        return out;
    };
    struct Case {
        std::vector<std::uint8_t> payload;
        std::string token;
    };
    // Sizes include the NUL: a code takes 7 to 33 bytes and a study token 6 + 64 + 1 = 71. The x
    // case has exactly 71 bytes, so its length alone is not enough to pass.
    const std::vector<Case> cases = {
        {bytes("abcdef"), "abcdef"},
        {bytes(code32), code32},
        {bytes("study:" + hex64), "study:" + hex64},
        {bytes(code32 + "a"), ""},                           // 34 bytes
        {bytes("x" + std::string(69, 'a')), ""},             // 71 bytes, no study prefix
        {bytes("abcdefg", false), ""},                        // no final NUL
        {bytes(std::string("abc\0def", 7)), ""},             // NUL inside
        {bytes("abcde"), ""},                                 // 6 bytes
        {bytes("abc.def"), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseCopyDataInvite(c.payload.data(), c.payload.size()), c.token);
    EXPECT_EQ(ParseCopyDataInvite(nullptr, 7), "");
    EXPECT_EQ(CopyDataInvitePayload("abcdef"), bytes("abcdef"));
}

TEST(PendingInvitesList, OldestFirstNoDuplicatesAtMostEight)
{
    PendingInvites invites;
    EXPECT_FALSE(invites.oldest());
    EXPECT_FALSE(invites.queue("bad"));
    EXPECT_TRUE(invites.queue("token0"));
    EXPECT_FALSE(invites.queue("token0"));
    // Tokens 1 to 7 join token0 and fill the list to eight, so token8 is refused for lack of room,
    // not for its form.
    for (int i = 1; i < 8; ++i)
        EXPECT_TRUE(invites.queue("token" + std::to_string(i)));
    EXPECT_FALSE(invites.queue("token8"));
    EXPECT_EQ(invites.tokens().size(), 8u);
    EXPECT_EQ(invites.oldest(), "token0");
    // Asking again gives the same token: reading the oldest does not remove it, only an
    // acknowledgement does.
    EXPECT_EQ(invites.oldest(), "token0");

    // Removes an entry from the middle to show that the others keep their order; an unknown token
    // changes nothing. The freed place then lets token8 in.
    invites.acknowledge("token3");
    invites.acknowledge("notpending");
    EXPECT_EQ(invites.tokens(),
              (std::vector<std::string>{"token0", "token1", "token2", "token4", "token5", "token6", "token7"}));
    EXPECT_TRUE(invites.queue("token8"));
}

TEST(HandOverFrames, SplitAcrossReadsAndOversizedRefused)
{
    std::vector<std::uint8_t> stream = encodeHandOverFrame(inviteCopyDataTag, CopyDataInvitePayload("abcdef"));
    const auto activation = encodeHandOverFrame(activationTag, {});
    stream.insert(stream.end(), activation.begin(), activation.end());

    HandOverReader reader;
    std::vector<HandOverFrame> frames;
    // One byte per call is the hardest split: the reader must keep partial headers and payloads
    // between calls. The inner loop takes out finished frames until none is left.
    for (std::uint8_t byte : stream) {
        ASSERT_TRUE(reader.feed(&byte, 1));
        while (auto frame = reader.next())
            frames.push_back(*frame);
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].tag, inviteCopyDataTag);
    EXPECT_EQ(ParseCopyDataInvite(frames[0].payload.data(), frames[0].payload.size()), "abcdef");
    EXPECT_EQ(frames[1].tag, activationTag);
    EXPECT_TRUE(frames[1].payload.empty());

    HandOverReader oversized;
    const std::uint8_t header[] = {0x31, 0x49, 0x56, 0x51, 0xff, 0xff, 0xff, 0x7f};
    // The header alone is enough for the refusal, before any payload byte has arrived.
    EXPECT_FALSE(oversized.feed(header, sizeof header));
    EXPECT_FALSE(oversized.next());
}
