/*
 * Packs a tag and a payload into one length-prefixed frame, and cuts such frames back out of a
 * stream that may arrive in arbitrary pieces. Bytes go in through feed, after which next is called
 * until it gives nothing, since one feed can complete several frames. An announced size above
 * maxHandOverPayload empties the buffer and fails the reader for good.
 */
#include "hand_over.h"

namespace quorvane::host {

namespace {

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t getU32(const std::uint8_t* data)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    return value;
}

} // namespace

std::vector<std::uint8_t> encodeHandOverFrame(std::uint32_t tag, const std::vector<std::uint8_t>& payload)
{
    std::vector<std::uint8_t> out;
    out.reserve(8 + payload.size());
    putU32(out, tag);
    putU32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool HandOverReader::feed(const std::uint8_t* data, std::size_t size)
{
    if (_failed)
        return false;
    _buffer.insert(_buffer.end(), data, data + size);
    if (_buffer.size() >= 8 && getU32(_buffer.data() + 4) > maxHandOverPayload) {
        _failed = true;
        _buffer.clear();
    }
    return !_failed;
}

std::optional<HandOverFrame> HandOverReader::next()
{
    if (_failed || _buffer.size() < 8)
        return std::nullopt;
    const std::uint32_t size = getU32(_buffer.data() + 4);
    if (size > maxHandOverPayload) {
        _failed = true;
        _buffer.clear();
        return std::nullopt;
    }
    // An incomplete frame stays buffered: with a size of 5, nothing is taken before 13 bytes are
    // there.
    if (_buffer.size() < 8 + static_cast<std::size_t>(size))
        return std::nullopt;
    HandOverFrame frame;
    frame.tag = getU32(_buffer.data());
    frame.payload.assign(_buffer.begin() + 8, _buffer.begin() + 8 + size);
    _buffer.erase(_buffer.begin(), _buffer.begin() + 8 + size);
    // The erase has moved the following header to the front. The frame already cut is still
    // returned, even when this check fails the reader.
    if (_buffer.size() >= 8 && getU32(_buffer.data() + 4) > maxHandOverPayload) {
        _failed = true;
        _buffer.clear();
    }
    return frame;
}

} // namespace quorvane::host
