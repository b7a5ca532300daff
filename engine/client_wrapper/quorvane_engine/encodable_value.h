// A value of the standard codec: null, bool, 32- and 64-bit integers (kept apart), double, UTF-8 string,
// typed lists of bytes, 32-bit and 64-bit integers and doubles, lists and maps of values.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quorvane::engine {

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

using EncodableVariant =
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string, std::vector<std::uint8_t>,
                 std::vector<std::int32_t>, std::vector<std::int64_t>, std::vector<double>, EncodableList,
                 EncodableMap>;

// Holds the variant rather than deriving from it, so that comparing nested lists and maps uses this class's
// own operators (the standard variant's three-way comparison cannot see through the recursion).
class EncodableValue {
public:
    EncodableValue() = default;
    template <typename T>
        requires(!std::is_same_v<std::remove_cvref_t<T>, EncodableValue> &&
                 std::is_constructible_v<EncodableVariant, T &&>)
    EncodableValue(T&& value) : _value(std::forward<T>(value))
    {
    }
    // A string literal is text, not a pointer that could become a bool.
    EncodableValue(const char* text) : _value(std::string(text)) {}

    const EncodableVariant& variant() const { return _value; }
    EncodableVariant& variant() { return _value; }

    bool isNull() const { return std::holds_alternative<std::monostate>(_value); }
    template <typename T>
    bool is() const
    {
        return std::holds_alternative<T>(_value);
    }
    template <typename T>
    const T* getIf() const
    {
        return std::get_if<T>(&_value);
    }
    template <typename T>
    T* getIf()
    {
        return std::get_if<T>(&_value);
    }
    // The alternative T; throws std::bad_variant_access when the value holds another type.
    template <typename T>
    const T& get() const
    {
        return std::get<T>(_value);
    }
    // The value of a 32-bit or 64-bit integer, else none.
    std::optional<std::int64_t> integer() const
    {
        if (const auto* small = std::get_if<std::int32_t>(&_value))
            return *small;
        if (const auto* large = std::get_if<std::int64_t>(&_value))
            return *large;
        return std::nullopt;
    }
    // The entry of a map value under a text key, or null when absent or not a map.
    const EncodableValue* find(const std::string& key) const
    {
        const auto* map = std::get_if<EncodableMap>(&_value);
        if (!map)
            return nullptr;
        const auto it = map->find(EncodableValue(key));
        return it == map->end() ? nullptr : &it->second;
    }

    friend bool operator==(const EncodableValue& a, const EncodableValue& b) { return a._value == b._value; }
    // Orders by type first, then by value; used for map keys.
    friend bool operator<(const EncodableValue& a, const EncodableValue& b) { return a._value < b._value; }

private:
    EncodableVariant _value;
};

} // namespace quorvane::engine
