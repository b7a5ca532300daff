/*
 * Turns an EncodableValue into tagged little-endian bytes and back, and wraps such values as
 * method calls and reply envelopes. Writer appends to one growing byte vector, while Reader walks
 * a borrowed buffer with a single position that only moves forward; both recurse for lists and
 * maps. Each call works with its own Writer or Reader, so calls share no state. Fields have to be
 * read in the order they were written, because nothing in the bytes names them, and a successful
 * decode of a non-empty message ends with expectEnd.
 */
#include "quorvane_engine/standard_codec.h"

#include <cstring>
#include <limits>
#include <type_traits>

namespace quorvane::engine {

namespace {

// Wire tags. Numbers are little-endian; sizes and counts are unsigned LEB128 varints of at most 32 bits.
enum Tag : std::uint8_t {
    // Writer and Reader both go by these numbers, so changing one makes bytes encoded with the old
    // number unreadable.
    tagNull = 0x00,
    // The tag itself carries the boolean; no payload follows either of these two.
    tagFalse = 0x01,
    tagTrue = 0x02,
    tagInt32 = 0x03,
    tagInt64 = 0x04,
    tagDouble = 0x05,
    tagString = 0x06,
    tagBytes = 0x07,
    // A typed list has one tag for the whole list and then bare numbers: three int32 values take 1
    // + 1 + 12 = 14 bytes, against 17 as a tagList.
    tagInt32List = 0x08,
    tagInt64List = 0x09,
    tagDoubleList = 0x0A,
    tagList = 0x0B,
    tagMap = 0x0C,
};

// Nesting deeper than this is refused rather than risking the stack on hostile input.
constexpr int maxDepth = 256;

// The first byte of a non-empty reply, numbered apart from Tag: a success holding null is 00 00,
// the envelope and then tagNull.
enum EnvelopeTag : std::uint8_t { envelopeSuccess = 0x00, envelopeError = 0x01 };

class Writer {
public:
    std::vector<std::uint8_t> bytes;

    void byte(std::uint8_t value) { bytes.push_back(value); }
    // Seven bits per byte, lowest first, with the high bit set while more follow. 300 has the low
    // bits 0x2C and 2 left over, so it goes out as AC 02.
    void size(std::size_t value)
    {
        if (value > std::numeric_limits<std::uint32_t>::max())
            throw CodecError("value too large to encode");
        // The loop body runs before the test so that zero still writes its one byte.
        do {
            std::uint8_t part = value & 0x7F;
            value >>= 7;
            if (value)
                part |= 0x80;
            bytes.push_back(part);
        } while (value);
    }
    // Shifting gives the same byte order on every host: the int32 value -2 becomes FE FF FF FF.
    void fixed(std::uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void number(std::int32_t value) { fixed(static_cast<std::uint32_t>(value), 4); }
    void number(std::int64_t value) { fixed(static_cast<std::uint64_t>(value), 8); }
    void number(double value)
    {
        std::uint64_t bits;
        // Copies the bit pattern instead of converting the number, so negative zero and NaN
        // payloads are kept.
        std::memcpy(&bits, &value, sizeof bits);
        fixed(bits, 8);
    }
    // The length counts bytes, not characters, and neither a tag nor a terminator is written.
    // Where the format wants a tag, the caller writes it first.
    void text(const std::string& value)
    {
        size(value.size());
        bytes.insert(bytes.end(), value.begin(), value.end());
    }

    void value(const EncodableValue& value)
    {
        // The type held by the variant picks the branch. The chain has no final else, so a new
        // alternative would compile but write nothing until it gets a branch here, along with a
        // tag and a case in Reader::value.
        std::visit(
            [this](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    byte(tagNull);
                } else if constexpr (std::is_same_v<T, bool>) {
                    byte(v ? tagTrue : tagFalse);
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    byte(tagInt32);
                    number(v);
                } else if constexpr (std::is_same_v<T, std::int64_t>) {
                    byte(tagInt64);
                    number(v);
                } else if constexpr (std::is_same_v<T, double>) {
                    byte(tagDouble);
                    number(v);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    byte(tagString);
                    text(v);
                } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
                    byte(tagBytes);
                    size(v.size());
                    bytes.insert(bytes.end(), v.begin(), v.end());
                } else if constexpr (std::is_same_v<T, std::vector<std::int32_t>>) {
                    typedList(tagInt32List, v);
                } else if constexpr (std::is_same_v<T, std::vector<std::int64_t>>) {
                    typedList(tagInt64List, v);
                } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                    typedList(tagDoubleList, v);
                } else if constexpr (std::is_same_v<T, EncodableList>) {
                    byte(tagList);
                    size(v.size());
                    for (const auto& item : v)
                        this->value(item);
                } else if constexpr (std::is_same_v<T, EncodableMap>) {
                    byte(tagMap);
                    size(v.size());
                    // The count is of pairs, and each key is directly followed by its item.
                    for (const auto& [key, item] : v) {
                        // The parameter named value hides the method in here, hence this-> for the
                        // recursion.
                        this->value(key);
                        this->value(item);
                    }
                }
            },
            value.variant());
    }

private:
    template <typename T>
    void typedList(std::uint8_t tag, const std::vector<T>& list)
    {
        byte(tag);
        size(list.size());
        // The element type selects the number overload and with it the width, so the tag passed in
        // has to match T.
        for (const auto item : list)
            number(item);
    }
};

// Keeps _position at or below _size: bounds are checked before the position moves. The buffer is
// not copied and must outlive the Reader, but the strings, lists and values returned own their
// data.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : _data(data), _size(data ? size : 0)
    {
        // A null pointer with size zero is accepted as an empty message; the first read then
        // reports it as truncated.
        if (!data && size)
            throw CodecError("message has no bytes");
    }

    bool atEnd() const { return _position == _size; }
    std::size_t remaining() const { return _size - _position; }

    std::uint8_t byte()
    {
        need(1);
        return _data[_position++];
    }

    std::size_t size()
    {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            // Shifts run 0, 7, 14, 21, 28, so a sixth byte is refused before it is read.
            if (shift > 28)
                throw CodecError("size field too long");
            const std::uint8_t part = byte();
            value |= static_cast<std::uint64_t>(part & 0x7F) << shift;
            if (!(part & 0x80))
                break;
        }
        // Five bytes can carry 35 bits. FF FF FF FF 0F is the largest size accepted; 80 80 80 80
        // 10 is 2^32 and stops here.
        if (value > std::numeric_limits<std::uint32_t>::max())
            throw CodecError("size out of range");
        return static_cast<std::size_t>(value);
    }

    std::uint64_t fixed(int width)
    {
        need(static_cast<std::size_t>(width));
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i)
            value |= static_cast<std::uint64_t>(_data[_position + i]) << (8 * i);
        _position += static_cast<std::size_t>(width);
        return value;
    }

    std::int32_t int32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(fixed(4))); }
    std::int64_t int64() { return static_cast<std::int64_t>(fixed(8)); }
    double float64()
    {
        const std::uint64_t bits = fixed(8);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    std::string text()
    {
        const std::size_t length = size();
        // Checked before the string is built, so a huge length in a short message fails without a
        // matching allocation.
        need(length);
        std::string value(reinterpret_cast<const char*>(_data + _position), length);
        _position += length;
        return value;
    }

    EncodableValue value(int depth = 0)
    {
        // The outermost value has depth 0, so a value at depth 256 is still read and one at 257
        // throws.
        if (depth > maxDepth)
            throw CodecError("values nested too deeply");
        const std::uint8_t tag = byte();
        switch (tag) {
        case tagNull:
            return EncodableValue();
        case tagFalse:
            return EncodableValue(false);
        case tagTrue:
            return EncodableValue(true);
        case tagInt32:
            return EncodableValue(int32());
        case tagInt64:
            return EncodableValue(int64());
        case tagDouble:
            return EncodableValue(float64());
        case tagString:
            return EncodableValue(text());
        case tagBytes: {
            const std::size_t count = size();
            need(count);
            std::vector<std::uint8_t> bytes(_data + _position, _data + _position + count);
            _position += count;
            return EncodableValue(std::move(bytes));
        }
        case tagInt32List:
            return EncodableValue(typedList<std::int32_t>(4, [this] { return int32(); }));
        case tagInt64List:
            return EncodableValue(typedList<std::int64_t>(8, [this] { return int64(); }));
        case tagDoubleList:
            return EncodableValue(typedList<double>(8, [this] { return float64(); }));
        case tagList: {
            const std::size_t count = size();
            if (count > remaining()) // every value takes at least one byte
                throw CodecError("list longer than the message");
            EncodableList list;
            // The check above keeps this reservation to at most one element per byte left.
            list.reserve(count);
            for (std::size_t i = 0; i < count; ++i)
                list.push_back(value(depth + 1));
            return EncodableValue(std::move(list));
        }
        case tagMap: {
            const std::size_t count = size();
            // The smallest entry is a one-byte key and a one-byte value, so 5 bytes left allow at
            // most 2 entries.
            if (count > remaining() / 2)
                throw CodecError("map longer than the message");
            EncodableMap map;
            for (std::size_t i = 0; i < count; ++i) {
                // Read in a statement of its own because the evaluation order of function
                // arguments is not fixed, and the key's bytes come first.
                EncodableValue key = value(depth + 1);
                // When a key occurs twice, the later value replaces the earlier one.
                map.insert_or_assign(std::move(key), value(depth + 1));
            }
            return EncodableValue(std::move(map));
        }
        default:
            throw CodecError("unknown value type " + std::to_string(tag));
        }
    }

private:
    void need(std::size_t count) const
    {
        // Comparing with what remains avoids computing position plus count, which could wrap
        // around.
        if (count > remaining())
            throw CodecError("message truncated");
    }

    template <typename T, typename Read>
    std::vector<T> typedList(std::size_t width, Read read)
    {
        const std::size_t count = size();
        // Divides instead of multiplying: with a 32-bit size_t, 0x20000000 elements of 8 bytes
        // would multiply to 0 and pass.
        if (count > remaining() / width)
            throw CodecError("list longer than the message");
        std::vector<T> list;
        list.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            list.push_back(read());
        return list;
    }

    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _position = 0;
};

// A message has to be used up exactly: 00 00 given to StandardMessageCodec::decode yields null
// from the first byte and is refused here for the second.
void expectEnd(const Reader& reader)
{
    if (!reader.atEnd())
        throw CodecError("trailing bytes after the message");
}

} // namespace

std::vector<std::uint8_t> StandardMessageCodec::encode(const EncodableValue& value)
{
    Writer writer;
    writer.value(value);
    // A member of a local is not moved implicitly on return, so without std::move the whole buffer
    // would be copied.
    return std::move(writer.bytes);
}

EncodableValue StandardMessageCodec::decode(const std::uint8_t* data, std::size_t size)
{
    Reader reader(data, size);
    EncodableValue value = reader.value();
    expectEnd(reader);
    return value;
}

std::vector<std::uint8_t> StandardMethodCodec::encodeMethodCall(const MethodCall& call)
{
    Writer writer;
    // The method name goes out without a tag, the arguments with one: "go" with null arguments is
    // 02 67 6F 00.
    writer.text(call.method);
    writer.value(call.arguments);
    return std::move(writer.bytes);
}

MethodCall StandardMethodCodec::decodeMethodCall(const std::uint8_t* data, std::size_t size)
{
    Reader reader(data, size);
    MethodCall call;
    call.method = reader.text();
    call.arguments = reader.value();
    expectEnd(reader);
    return call;
}

std::vector<std::uint8_t> StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue& result)
{
    Writer writer;
    writer.byte(envelopeSuccess);
    writer.value(result);
    return std::move(writer.bytes);
}

std::vector<std::uint8_t> StandardMethodCodec::encodeErrorEnvelope(const std::string& code,
                                                                   const std::string& message,
                                                                   const EncodableValue& details)
{
    Writer writer;
    writer.byte(envelopeError);
    // Code and message are bare texts, and only details is a tagged value; decodeReply reads the
    // three in this same order.
    writer.text(code);
    writer.text(message);
    writer.value(details);
    return std::move(writer.bytes);
}

MethodReply StandardMethodCodec::decodeReply(const std::uint8_t* data, std::size_t size)
{
    MethodReply reply;
    // Returns before a Reader exists, leaving kind at its default of notImplemented. Data may be
    // null here, whereas null with a nonzero size throws in the Reader.
    if (size == 0)
        return reply;
    Reader reader(data, size);
    switch (reader.byte()) {
    case envelopeSuccess:
        reply.kind = MethodReply::Kind::success;
        reply.value = reader.value();
        break;
    case envelopeError:
        reply.kind = MethodReply::Kind::error;
        reply.code = reader.text();
        reply.message = reader.text();
        reply.details = reader.value();
        break;
    default:
        throw CodecError("unknown reply envelope");
    }
    expectEnd(reader);
    return reply;
}

} // namespace quorvane::engine
