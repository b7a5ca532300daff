/*
 * Compares values and reads typed entries out of option maps. The readers all look the key up
 * through find, so a missing key and a value of an unaccepted kind end the same way: with the
 * fallback, or with none from the strict readers.
 */
#include "value.h"

#include <algorithm>

namespace paneweave {

// The stored kind is compared first, so an int32 5 and an int64 5 are not equal.
bool operator==(const Value& a, const Value& b)
{
    if (a._v.index() != b._v.index())
        return false;
    // Lists and maps are held by shared_ptr, whose own comparison is by address; comparing the
    // containers makes two separately built lists with equal items equal.
    if (a.isList())
        return a.asList() == b.asList();
    if (a.isMap())
        return a.asMap() == b.asMap();
    return a._v == b._v;
}

const Value* find(const ValueMap& map, const std::string& key)
{
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

int64_t readInteger(const ValueMap& map, const std::string& key, int64_t fallback)
{
    const Value* v = find(map, key);
    if (v && v->isInt32())
        return v->asInt32();
    if (v && v->isInt64())
        return v->asInt64();
    return fallback;
}

double readNumber(const ValueMap& map, const std::string& key, double fallback)
{
    const Value* v = find(map, key);
    if (v && v->isDouble())
        return v->asDouble();
    if (v && v->isInt32())
        return v->asInt32();
    return fallback;
}

bool readFlag(const ValueMap& map, const std::string& key, bool fallback)
{
    const Value* v = find(map, key);
    return v && v->isBool() ? v->asBool() : fallback;
}

std::string readText(const ValueMap& map, const std::string& key, const std::string& fallback)
{
    const Value* v = find(map, key);
    return v && v->isString() ? v->asString() : fallback;
}

std::optional<bool> strictFlag(const ValueMap& map, const std::string& key)
{
    const Value* v = find(map, key);
    if (v && v->isBool())
        return v->asBool();
    return std::nullopt;
}

std::optional<double> strictNumber(const ValueMap& map, const std::string& key)
{
    const Value* v = find(map, key);
    if (v && v->isDouble())
        return v->asDouble();
    return std::nullopt;
}

std::optional<std::string> strictText(const ValueMap& map, const std::string& key)
{
    const Value* v = find(map, key);
    if (v && v->isString())
        return v->asString();
    return std::nullopt;
}

int32_t readColour(const ValueMap& map, const std::string& key)
{
    // Clamped in 64 bits before narrowing: 4294967296 gives 255, where narrowing first would have
    // given 0.
    const int64_t raw = readInteger(map, key, 0);
    return static_cast<int32_t>(std::clamp<int64_t>(raw, 0, 255));
}

} // namespace paneweave
