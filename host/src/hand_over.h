// The frames a second start sends to the running instance over a local stream (where the platform has no
// window messages between processes): the invitation hand-over (tag "QVI1", the same payload as the window
// message) and the activation request. Each frame: tag (32-bit little-endian), payload size (32-bit
// little-endian), payload. The receiver answers each frame with one byte (1 handled, 0 refused).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorvane::host {

// "QVA1": bring the window to the front.
inline constexpr std::uint32_t activationTag = 0x51564131;
// No frame of the protocol is larger; a larger one ends the connection.
inline constexpr std::uint32_t maxHandOverPayload = 1024;

struct HandOverFrame {
    std::uint32_t tag = 0;
    std::vector<std::uint8_t> payload;
};

std::vector<std::uint8_t> encodeHandOverFrame(std::uint32_t tag, const std::vector<std::uint8_t>& payload);

// Cuts a byte stream into frames.
class HandOverReader {
public:
    // Appends bytes; false once the stream is malformed (it stays so).
    bool feed(const std::uint8_t* data, std::size_t size);
    // The next complete frame, if any.
    std::optional<HandOverFrame> next();
    bool failed() const { return _failed; }

private:
    std::vector<std::uint8_t> _buffer;
    bool _failed = false;
};

} // namespace quorvane::host
