// The Discord presence protocol against a scripted pipe: frames byte for byte, the handshake and its reuse,
// ping and pong, error replies, oversized frames and time-outs, and the channel's argument reading.
#include "desktop_channels.h"
#include "discord_presence.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace quorvane::host;
namespace engine = quorvane::engine;

namespace {

// Drives a presence client against a pipe simulated in memory and compares what the client wrote
// with the expected text. A write passes through frame parsing into a log line, and the scripted
// answer joins the inbox before that write returns, so availability checks and reads find it
// without a second thread. Tests choose which pipe indexes open and how the other end answers,
// then read the log as the ordered record of opens, frames and closes. Clearing that log between
// steps isolates the traffic of the next call. The last test goes through the channel and a
// background worker, which has to be drained before an answer can be read.
std::string frame(std::uint32_t opcode, const std::string& payload, std::optional<std::uint32_t> length = {})
{
    std::string out(8, '\0');
    // The header may announce another length than the payload has, which is how the oversized and
    // truncated replies are built.
    const std::uint32_t size = length.value_or(static_cast<std::uint32_t>(payload.size()));
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>(opcode >> (8 * i));
        out[4 + i] = static_cast<char>(size >> (8 * i));
    }
    return out + payload;
}

// A pipe whose other end answers each complete frame with the bytes `respond` gives.
class ScriptedPipe final : public DiscordPipe {
public:
    using Responder = std::function<std::string(std::uint32_t opcode, const std::string& payload)>;

    bool open(int index) override
    {
        // Logged before the presence check, so refused indexes show up too and the probing order
        // can be compared.
        log.push_back("open " + std::to_string(index));
        if (!present.count(index))
            return false;
        _open = true;
        // A reopened pipe starts without the half-written frame or unread reply of the previous
        // connection.
        _pending.clear();
        inbox.clear();
        return true;
    }
    bool isOpen() const override { return _open; }
    bool write(const std::uint8_t* data, std::size_t size) override
    {
        if (!_open)
            return false;
        // Bytes accumulate here because a header and its payload may arrive in separate writes.
        // The raw copy survives reopening, so offsets into it count from the first connection.
        _pending.append(reinterpret_cast<const char*>(data), size);
        raw.append(reinterpret_cast<const char*>(data), size);
        while (_pending.size() >= 8) {
            std::uint32_t opcode = 0, length = 0;
            for (int i = 0; i < 4; ++i) {
                // The cast to an unsigned byte comes first: where char is signed, a byte of 0x80
                // or more would otherwise spread ones over the higher bits.
                opcode |= std::uint32_t(std::uint8_t(_pending[i])) << (8 * i);
                length |= std::uint32_t(std::uint8_t(_pending[4 + i])) << (8 * i);
            }
            // An incomplete frame stays in the buffer, header included, and is parsed again on the
            // next write.
            if (_pending.size() < 8 + length)
                break;
            const std::string payload = _pending.substr(8, length);
            _pending.erase(0, 8 + length);
            log.push_back(std::to_string(opcode) + " " + payload);
            if (respond)
                inbox += respond(opcode, payload);
        }
        return true;
    }
    std::optional<std::size_t> available() override
    {
        // No value means closed, while zero means open with nothing to read yet.
        if (!_open)
            return std::nullopt;
        return inbox.size();
    }
    std::size_t read(std::uint8_t* data, std::size_t size) override
    {
        // A read may return fewer bytes than asked for, and zero when the inbox is empty.
        const std::size_t n = std::min(size, inbox.size());
        std::copy(inbox.begin(), inbox.begin() + static_cast<std::ptrdiff_t>(n), data);
        inbox.erase(0, n);
        return n;
    }
    void close() override
    {
        log.push_back("close");
        _open = false;
    }

    std::set<int> present;
    Responder respond;
    std::vector<std::string> log;
    std::string inbox;
    std::string raw;

private:
    bool _open = false;
    std::string _pending;
};

const std::string ready = R"({"cmd":"DISPATCH","evt":"READY"})";

// Answers the handshake with READY and every command with `reply`.
ScriptedPipe::Responder discordAnswering(std::string reply)
{
    // Whatever is not a handshake gets the reply, pongs included. With a ping in the reply, the
    // client's pong therefore queues the same ping and reply once more behind the unread bytes.
    return [reply](std::uint32_t opcode, const std::string&) {
        return opcode == discordHandshake ? frame(discordFrame, ready) : reply;
    };
}

struct Client {
    explicit Client(std::set<int> present = {0}, ScriptedPipe::Responder respond = discordAnswering(frame(1, "{}")))
    {
        auto owned = std::make_unique<ScriptedPipe>();
        // The raw pointer is taken before ownership moves to the client, so tests can still script
        // and inspect the pipe. It is usable only while the client keeps that pipe alive.
        pipe = owned.get();
        pipe->present = std::move(present);
        pipe->respond = std::move(respond);
        client = std::make_unique<DiscordPresenceClient>(std::move(owned), 4242, std::chrono::milliseconds(40),
                                                         std::chrono::milliseconds(1));
    }
    bool set(const std::string& id = "123") { return client->SetActivity(id, "En appel", "Salon", 1700, 0); }
    ScriptedPipe* pipe;
    std::unique_ptr<DiscordPresenceClient> client;
};

// The leading "1 " is the opcode the log adds, not part of the JSON. The party size of 0 passed by
// the helper leaves out the party member.
const std::string activity123 =
    R"(1 {"cmd":"SET_ACTIVITY","nonce":"quorvane","args":{"pid":4242,"activity":{"name":"Quorvane","type":0,"details":"En appel","state":"Salon","timestamps":{"start":1700}}}})";

} // namespace

TEST(DiscordPayload, EscapingAndActivityMembersAreWrittenExactly)
{
    const std::vector<std::pair<std::string, std::string>> escapes = {
        {"plain", "plain"},
        {"a\"b\\c", "a\\\"b\\\\c"},
        {"\t\n\r", "\\t\\n\\r"},
        {std::string("\x01\x1f\x7f", 3), "\\u0001\\u001f\x7f"},
        {"Système é", "Système é"},
    };
    for (const auto& [in, out] : escapes)
        EXPECT_EQ(JsonEscape(in), out);

    // A start of 0 is still written, and a party size of 3 fills both places of the size array.
    EXPECT_EQ(DiscordSetActivityPayload(7, "d", "s", 0, 3),
              R"({"cmd":"SET_ACTIVITY","nonce":"quorvane","args":{"pid":7,"activity":{"name":"Quorvane","type":0,"details":"d","state":"s","timestamps":{"start":0},"party":{"id":"quorvane-7","size":[3,3]}}}})");
    // A negative start is kept as it is, but a negative party size drops the party.
    EXPECT_EQ(DiscordSetActivityPayload(7, "d", "s", -12, -1),
              R"({"cmd":"SET_ACTIVITY","nonce":"quorvane","args":{"pid":7,"activity":{"name":"Quorvane","type":0,"details":"d","state":"s","timestamps":{"start":-12}}}})");
    EXPECT_EQ(DiscordClearActivityPayload(7),
              R"({"cmd":"SET_ACTIVITY","nonce":"quorvane-clear","args":{"pid":7,"activity":null}})");
    // The application id is escaped like the other texts.
    EXPECT_EQ(DiscordHandshakePayload("1\"2"), R"({"v":1,"client_id":"1\"2"})");
}

TEST(DiscordClient, HandshakeOnTheFirstAnsweringPipeThenReusedForTheSameId)
{
    // Indexes 0 and 1 refuse, 2 answers, and 3 is not tried.
    Client c({2, 3});
    // An empty id fails before a pipe is touched, hence the empty log.
    EXPECT_FALSE(c.client->SetActivity("", "d", "s", 0, 0));
    EXPECT_TRUE(c.pipe->log.empty());

    ASSERT_TRUE(c.set());
    EXPECT_EQ(c.pipe->log, (std::vector<std::string>{"open 0", "open 1", "open 2", R"(0 {"v":1,"client_id":"123"})",
                                                     activity123}));
    // The frames themselves: little-endian opcode and length, then the JSON without terminator.
    EXPECT_EQ(c.pipe->raw.substr(0, 8 + 25), frame(0, R"({"v":1,"client_id":"123"})"));

    c.pipe->log.clear();
    ASSERT_TRUE(c.set());
    EXPECT_EQ(c.pipe->log, std::vector<std::string>{activity123});

    c.pipe->log.clear();
    // Another id needs a new handshake, so the open pipe is closed and probing restarts at 0.
    // Entry 2 is the refused "open 1".
    ASSERT_TRUE(c.set("456"));
    EXPECT_EQ(c.pipe->log[0], "close");
    EXPECT_EQ(c.pipe->log[1], "open 0");
    EXPECT_EQ(c.pipe->log[3], "open 2");
    EXPECT_EQ(c.pipe->log[4], R"(0 {"v":1,"client_id":"456"})");
}

TEST(DiscordClient, APipeThatDoesNotAnswerReadyIsClosedAndTheNextTried)
{
    // Counted across connections, so the first pipe gets the error and the second gets READY.
    int handshakes = 0;
    Client c({0, 1}, [&](std::uint32_t opcode, const std::string&) {
        if (opcode == discordHandshake)
            return ++handshakes == 1 ? frame(1, R"({"evt":"ERROR"})") : frame(1, ready);
        return frame(1, "{}");
    });
    EXPECT_TRUE(c.set());
    EXPECT_EQ(c.pipe->log[0], "open 0");
    EXPECT_EQ(c.pipe->log[2], "close");
    EXPECT_EQ(c.pipe->log[3], "open 1");

    Client none(std::set<int>{});
    EXPECT_FALSE(none.set());
    // Ten refused opens and nothing else: a closed pipe accepts no handshake.
    EXPECT_EQ(none.pipe->log.size(), 10u);
}

TEST(DiscordClient, RepliesPingsErrorsOversizedFramesAndTimeOuts)
{
    struct Case {
        const char* what;
        std::string reply;
        bool result;
        bool stillOpen;
        int pongs;
    };
    // An error reply or unexpected opcode fails the call but keeps the connection, whereas bad
    // framing or silence closes it. One ping is tolerated before the reply; a second is still
    // answered, then the call fails. The truncated frame announces 10 bytes and delivers 3.
    const std::vector<Case> cases = {
        {"reply", frame(1, R"({"evt":null})"), true, true, 0},
        {"short reply", frame(1, "ok"), true, true, 0},
        {"error reply", frame(1, R"({"evt":"ERROR"})"), false, true, 0},
        {"ping then reply", frame(3, "p1") + frame(1, "{}"), true, true, 1},
        {"two pings", frame(3, "p1") + frame(3, "p2") + frame(1, "{}"), false, true, 2},
        {"other opcode", frame(2, "{}"), false, true, 0},
        {"oversized", frame(1, "", maxDiscordPayload + 1), false, false, 0},
        {"truncated", frame(1, "abc", 10), false, false, 0},
        // No reply in time: closed, so that a late reply is never read as the next command's.
        {"time-out", std::string(), false, false, 0},
    };
    // A new client for each case keeps leftover replies and closed pipes from affecting the next
    // one.
    for (const Case& k : cases) {
        Client c({0}, discordAnswering(k.reply));
        EXPECT_EQ(c.set(), k.result) << k.what;
        EXPECT_EQ(c.client->connected(), k.stillOpen) << k.what;
        int pongs = 0;
        for (const std::string& line : c.pipe->log)
            if (line.rfind("4 p", 0) == 0)
                ++pongs;
        EXPECT_EQ(pongs, k.pongs) << k.what;
        if (k.pongs > 0) {
            // The last frame written must echo the payload of the last ping, so two pings end with
            // "4 p2".
            EXPECT_EQ(c.pipe->log.back().substr(0, 4), "4 p" + std::to_string(k.pongs)) << k.what;
        }
    }

    Client timedOut({0}, discordAnswering(std::string()));
    EXPECT_FALSE(timedOut.set());
    timedOut.pipe->log.clear();
    // The same client recovers: entry 0 is the reopening and entry 1 the new handshake.
    timedOut.pipe->respond = discordAnswering(frame(1, "{}"));
    EXPECT_TRUE(timedOut.set());
    EXPECT_EQ(timedOut.pipe->log[1], R"(0 {"v":1,"client_id":"123"})");
}

TEST(DiscordClient, ClearWritesOnlyOnAnOpenPipeAndCloses)
{
    Client c;
    // Without a connection, clearing neither opens a pipe nor logs a close.
    c.client->ClearActivity();
    EXPECT_TRUE(c.pipe->log.empty());
    ASSERT_TRUE(c.set());
    c.pipe->log.clear();
    c.client->ClearActivity();
    EXPECT_EQ(c.pipe->log, (std::vector<std::string>{
                               R"(1 {"cmd":"SET_ACTIVITY","nonce":"quorvane-clear","args":{"pid":4242,"activity":null}})",
                               "close"}));
    EXPECT_FALSE(c.client->connected());
}

TEST(DiscordChannel, ArgumentsAreReadLikeTheHostReadsThemAndAnsweredOffTheUiThread)
{
    Client c;
    BackgroundWorker worker([] {});
    // Runs one call to completion and turns its outcome into text. The callbacks capture a local
    // by reference, so the answer must arrive before the lambda returns.
    auto call = [&](const std::string& method, engine::EncodableValue arguments) {
        std::optional<std::string> answer;
        answerDiscordCall(*c.client, worker, engine::MethodCall{method, std::move(arguments)},
                          std::make_unique<engine::MethodResultFunctions>(
                              [&](const engine::EncodableValue& v) {
                                  answer = v.isNull() ? "null" : (v.get<bool>() ? "true" : "false");
                              },
                              [&](const std::string& code, const std::string& message, const engine::EncodableValue&) {
                                  answer = code + " " + message;
                              },
                              [&] { answer = "notImplemented"; }));
        // Waiting lets the job finish, and draining then delivers its completion on this thread.
        // Reading the answer before both steps could give "none".
        worker.waitIdle();
        worker.drainCompleted();
        return answer.value_or("none");
    };
    // Arguments that are not a map are an error, while a map without an application id is a valid
    // call that answers false.
    EXPECT_EQ(call("setActivity", engine::EncodableList{}), "invalid_argument Présence Discord invalide.");
    EXPECT_EQ(call("setActivity", engine::EncodableMap{}), "false");  // no application id
    EXPECT_TRUE(c.pipe->log.empty());

    engine::EncodableMap arguments;
    arguments.emplace("applicationId", "99");
    arguments.emplace("details", "d");
    arguments.emplace("state", std::int32_t(5));  // not text: empty
    arguments.emplace("startedAt", std::int32_t(-5));
    arguments.emplace("partySize", std::int64_t(0x100000002));  // low 32 bits
    EXPECT_EQ(call("setActivity", arguments), "true");
    // 0x100000002 is 2^32 + 2, so its low half gives a party of [2,2]. The numeric state became an
    // empty string rather than failing the call.
    EXPECT_EQ(c.pipe->log.back(),
              R"(1 {"cmd":"SET_ACTIVITY","nonce":"quorvane","args":{"pid":4242,"activity":{"name":"Quorvane","type":0,"details":"d","state":"","timestamps":{"start":-5},"party":{"id":"quorvane-4242","size":[2,2]}}}})");
    EXPECT_EQ(call("clearActivity", {}), "null");
    EXPECT_FALSE(c.client->connected());
    EXPECT_EQ(call("getActivity", {}), "notImplemented");
}
