// The member's activity shown in the Discord desktop client: its local IPC protocol (8-byte frames of an
// opcode and a length, then JSON) over one of the ten numbered pipes (Windows) or sockets (Linux). The
// protocol lives here; each platform opens and reads its own kind of pipe behind DiscordPipe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::host {

inline constexpr std::uint32_t discordHandshake = 0;
inline constexpr std::uint32_t discordFrame = 1;
inline constexpr std::uint32_t discordPing = 3;
inline constexpr std::uint32_t discordPong = 4;
inline constexpr std::size_t maxDiscordPayload = 1048576;
inline constexpr int discordPipeCount = 10;

// One connection to the local Discord client.
class DiscordPipe {
public:
    virtual ~DiscordPipe() = default;
    // Opens pipe number `index` (0 to 9); false when there is none or it cannot be opened.
    virtual bool open(int index) = 0;
    virtual bool isOpen() const = 0;
    // Writes all of the bytes; false on a failed or short write.
    virtual bool write(const std::uint8_t* data, std::size_t size) = 0;
    // How many bytes can be read without waiting; none when the pipe failed.
    virtual std::optional<std::size_t> available() = 0;
    // Reads up to `size` bytes (at least one, waiting for it); 0 on failure or end of stream.
    virtual std::size_t read(std::uint8_t* data, std::size_t size) = 0;
    virtual void close() = 0;
};

// JSON string escaping of UTF-8 bytes: quote, backslash, tab, line feed and carriage return by their escapes,
// other control bytes as \u00xx (lower-case hex), every other byte unchanged.
std::string JsonEscape(std::string_view text);

std::string DiscordHandshakePayload(std::string_view applicationId);
std::string DiscordSetActivityPayload(std::uint32_t processId, std::string_view details, std::string_view state,
                                      std::int64_t start, std::int32_t partySize);
std::string DiscordClearActivityPayload(std::uint32_t processId);

class DiscordPresenceClient {
public:
    // replyTimeout and pollInterval are the wait for a reply and its polling step (2,000 and 10 ms).
    DiscordPresenceClient(std::unique_ptr<DiscordPipe> pipe, std::uint32_t processId,
                          std::chrono::milliseconds replyTimeout = std::chrono::milliseconds(2000),
                          std::chrono::milliseconds pollInterval = std::chrono::milliseconds(10));

    bool SetActivity(const std::string& applicationId, const std::string& details, const std::string& state,
                     std::int64_t start, std::int32_t partySize);
    void ClearActivity();

    bool connected() const { return _pipe->isOpen(); }
    const std::string& applicationId() const { return _applicationId; }

private:
    enum class Read { ok, failed, timedOut };

    bool Connect(const std::string& applicationId);
    void Close();
    bool WriteFrame(std::uint32_t opcode, std::string_view payload);
    Read ReadFrame(std::uint32_t& opcode, std::string& payload);
    bool ReadExact(std::uint8_t* buffer, std::size_t count);

    std::mutex _lock;
    std::unique_ptr<DiscordPipe> _pipe;
    std::string _applicationId;
    std::uint32_t _processId;
    std::chrono::milliseconds _replyTimeout;
    std::chrono::milliseconds _pollInterval;
};

} // namespace quorvane::host
