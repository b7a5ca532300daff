// What the local Discord client answers over its pipe, as the presence client reads it: frames of an
// opcode and a length, then JSON, through the handshake, the activity's reply and its pings. The bytes of
// the input are the whole stream (each of the ten pipes the client tries reads on where the last one
// stopped). A reply never makes the client read more than the stream holds, wait past its time-out or
// answer more pings than it allows, and an activity is set only after a READY handshake.
#include "fuzz_check.h"

#include "discord_presence.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

using namespace quorvane::host;

namespace {

struct Stream
{
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
    std::size_t opened = 0;
    std::size_t written = 0;
};

class ReplayPipe final : public DiscordPipe
{
public:
    explicit ReplayPipe(Stream& stream) : _stream(stream) {}

    bool open(int index) override
    {
        check(index >= 0 && index < discordPipeCount);
        ++_stream.opened;
        _open = true;
        return true;
    }
    bool isOpen() const override { return _open; }
    bool write(const std::uint8_t*, std::size_t size) override
    {
        check(_open);
        _stream.written += size;
        return true;
    }
    // An ended stream is a failed pipe, so that no read waits for bytes that never come.
    std::optional<std::size_t> available() override
    {
        const std::size_t left = _stream.size - _stream.position;
        return left == 0 ? std::nullopt : std::optional<std::size_t>(left);
    }
    std::size_t read(std::uint8_t* data, std::size_t size) override
    {
        check(_open);
        const std::size_t count = std::min(size, _stream.size - _stream.position);
        if (count > 0)
            std::memcpy(data, _stream.data + _stream.position, count);
        _stream.position += count;
        return count;
    }
    void close() override { _open = false; }

private:
    Stream& _stream;
    bool _open = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Stream stream{data, size};
    // No wait: a stream shorter than a frame's header times out at once.
    DiscordPresenceClient client(std::make_unique<ReplayPipe>(stream), 4242, std::chrono::milliseconds(0),
                                 std::chrono::milliseconds(0));
    const bool first = client.SetActivity("1234567890", "En appel", "Salon", 1760000000, 2);
    const bool second = client.SetActivity("1234567890", "En appel", "Salon", 1760000000, 3);
    client.ClearActivity();
    check(stream.position <= size);
    check(stream.opened <= std::size_t(2 * discordPipeCount));
    // The client writes its handshakes and commands (a few hundred bytes each) and pongs that echo what it
    // read: never more than the stream and a fixed allowance.
    check(stream.written <= size + 16 * 1024);
    // A set activity read a READY frame (8 bytes of header and at least its text) and the reply to it.
    if (first || second)
        check(size >= 2 * 8 + 5);
    return 0;
}
