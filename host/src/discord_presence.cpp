/*
 * Builds Discord commands as JSON text by hand and exchanges them as frames over a DiscordPipe.
 * SetActivity takes the lock, has Connect reuse or open a pipe and complete the handshake, writes
 * one command and reads frames until the reply arrives. ClearActivity takes the same lock, so the
 * private methods run with it already held and must not take it again. Failed reads and writes go
 * through Close, which leaves the client ready for a fresh handshake on the next call.
 */
#include "discord_presence.h"

#include <thread>

namespace quorvane::host {

namespace {

// Shifts out the lowest byte first whatever the host's byte order: 258 (0x0102) becomes 02 01 00
// 00.
void writeLe32(std::uint8_t* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t readLe32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

bool contains(const std::string& payload, std::string_view word)
{
    // A plain substring search, with no JSON parsing. The words looked for, READY and ERROR, have
    // five letters, so a shorter payload can't match.
    return payload.size() >= 5 && payload.find(word) != std::string::npos;
}

} // namespace

std::string JsonEscape(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out.push_back(hex[byte >> 4]);
                out.push_back(hex[byte & 0xF]);
            } else {
                out.push_back(c);
            }
        }
    }
    return out;
}

std::string DiscordHandshakePayload(std::string_view applicationId)
{
    // The id comes from the application: escaped like every other text.
    return "{\"v\":1,\"client_id\":\"" + JsonEscape(applicationId) + "\"}";
}

std::string DiscordSetActivityPayload(std::uint32_t processId, std::string_view details, std::string_view state,
                                      std::int64_t start, std::int32_t partySize)
{
    const std::string pid = std::to_string(processId);
    std::string activity = "{\"name\":\"Quorvane\",\"type\":0,\"details\":\"" + JsonEscape(details) +
                           "\",\"state\":\"" + JsonEscape(state) + "\",\"timestamps\":{\"start\":" +
                           std::to_string(start) + "}";
    // A size below 1 leaves the party out altogether. Otherwise the same number fills both places
    // of the size pair, so 3 gives [3,3], and the process id makes the party id.
    if (partySize >= 1) {
        const std::string size = std::to_string(partySize);
        activity += ",\"party\":{\"id\":\"quorvane-" + pid + "\",\"size\":[" + size + "," + size + "]}";
    }
    activity += "}";
    return "{\"cmd\":\"SET_ACTIVITY\",\"nonce\":\"quorvane\",\"args\":{\"pid\":" + pid + ",\"activity\":" + activity +
           "}}";
}

std::string DiscordClearActivityPayload(std::uint32_t processId)
{
    return "{\"cmd\":\"SET_ACTIVITY\",\"nonce\":\"quorvane-clear\",\"args\":{\"pid\":" + std::to_string(processId) +
           ",\"activity\":null}}";
}

DiscordPresenceClient::DiscordPresenceClient(std::unique_ptr<DiscordPipe> pipe, std::uint32_t processId,
                                             std::chrono::milliseconds replyTimeout,
                                             std::chrono::milliseconds pollInterval)
    : _pipe(std::move(pipe)), _processId(processId), _replyTimeout(replyTimeout), _pollInterval(pollInterval)
{
}

void DiscordPresenceClient::Close()
{
    if (_pipe->isOpen())
        _pipe->close();
    _applicationId.clear();
}

bool DiscordPresenceClient::WriteFrame(std::uint32_t opcode, std::string_view payload)
{
    // The header's length field has 32 bits, so a longer payload is refused before anything is
    // written and the pipe stays usable.
    if (!_pipe->isOpen() || payload.size() > 0xFFFFFFFFull)
        return false;
    std::uint8_t header[8];
    writeLe32(header, opcode);
    writeLe32(header + 4, static_cast<std::uint32_t>(payload.size()));
    // Header and payload are two writes. If either fails the other side may hold half a frame, and
    // anything sent later would be read as its remainder, so the connection is dropped.
    if (!_pipe->write(header, sizeof header) ||
        (!payload.empty() && !_pipe->write(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()))) {
        Close();
        return false;
    }
    return true;
}

bool DiscordPresenceClient::ReadExact(std::uint8_t* buffer, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        // A read may return fewer bytes than asked, so the rest is requested at the advanced
        // position until the count is reached.
        const std::size_t got = _pipe->read(buffer + done, count - done);
        if (got == 0) {
            Close();
            return false;
        }
        done += got;
    }
    return true;
}

DiscordPresenceClient::Read DiscordPresenceClient::ReadFrame(std::uint32_t& opcode, std::string& payload)
{
    if (!_pipe->isOpen())
        return Read::failed;
    const auto deadline = std::chrono::steady_clock::now() + _replyTimeout;
    while (true) {
        // The pipe's read waits for data, so the header is polled for with available instead; that
        // is what lets the reply timeout end the wait. Nothing is consumed until all 8 bytes are
        // there, so a timeout never leaves a header half read.
        const auto available = _pipe->available();
        if (!available) {
            Close();
            return Read::failed;
        }
        if (*available >= 8)
            break;
        std::this_thread::sleep_for(_pollInterval);
        if (std::chrono::steady_clock::now() > deadline)
            return Read::timedOut;
    }
    std::uint8_t header[8];
    if (!ReadExact(header, sizeof header))
        return Read::failed;
    opcode = readLe32(header);
    const std::uint32_t length = readLe32(header + 4);
    // The length comes from the other side and is checked before the buffer is allocated. The
    // refused payload is still unread and would pass for the next header, hence the close.
    if (length > maxDiscordPayload) {
        Close();
        return Read::failed;
    }
    payload.assign(length, '\0');
    if (length == 0)
        return Read::ok;
    return ReadExact(reinterpret_cast<std::uint8_t*>(payload.data()), length) ? Read::ok : Read::failed;
}

bool DiscordPresenceClient::Connect(const std::string& applicationId)
{
    if (_pipe->isOpen()) {
        // A handshake binds the connection to one application id, so another id needs a new
        // connection.
        if (_applicationId == applicationId)
            return true;
        Close();
    }
    _applicationId.clear();
    for (int index = 0; index < discordPipeCount; ++index) {
        if (!_pipe->open(index))
            continue;
        // Set before the handshake is confirmed; each failure below reaches Close, which clears it
        // again before the next pipe is tried.
        _applicationId = applicationId;
        if (WriteFrame(discordHandshake, DiscordHandshakePayload(applicationId))) {
            std::uint32_t opcode = 0;
            std::string payload;
            if (ReadFrame(opcode, payload) == Read::ok && opcode == discordFrame && contains(payload, "READY"))
                return true;
        }
        Close();
    }
    return false;
}

bool DiscordPresenceClient::SetActivity(const std::string& applicationId, const std::string& details,
                                        const std::string& state, std::int64_t start, std::int32_t partySize)
{
    const std::lock_guard<std::mutex> guard(_lock);
    if (applicationId.empty())
        return false;
    if (!Connect(applicationId))
        return false;
    if (!WriteFrame(discordFrame, DiscordSetActivityPayload(_processId, details, state, start, partySize)))
        return false;
    // Pings may arrive ahead of the reply. Each is answered with its own payload and the reading
    // goes on, but after the second one the call gives up and returns false.
    for (int pings = 0; pings < 2;) {
        std::uint32_t opcode = 0;
        std::string payload;
        const Read read = ReadFrame(opcode, payload);
        if (read == Read::timedOut) {
            // A late reply would otherwise be read as the answer to the next command: start afresh.
            Close();
            return false;
        }
        if (read != Read::ok)
            return false;
        if (opcode == discordPing) {
            if (!WriteFrame(discordPong, payload))
                return false;
            ++pings;
            continue;
        }
        if (opcode == discordFrame)
            return !contains(payload, "ERROR");
        return false;
    }
    return false;
}

void DiscordPresenceClient::ClearActivity()
{
    const std::lock_guard<std::mutex> guard(_lock);
    // The reply isn't awaited: the pipe is closed straight away, so it can't be mistaken for the
    // answer to a later command.
    if (_pipe->isOpen())
        WriteFrame(discordFrame, DiscordClearActivityPayload(_processId));
    Close();
}

} // namespace quorvane::host
