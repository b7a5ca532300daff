// Values exchanged with the application through the "paneweave" channel and the option maps built by the
// C interface: the kinds of the standard method codec that the plug-in reads or answers with, and the
// typed readers that decide what a key holds.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace paneweave {

class Value;
using ValueList = std::vector<Value>;
using ValueMap = std::map<std::string, Value>;

class Value {
public:
    using Storage = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                                 std::shared_ptr<ValueList>, std::shared_ptr<ValueMap>>;

    Value() = default;
    Value(bool v) : _v(v) {}
    Value(int32_t v) : _v(v) {}
    Value(int64_t v) : _v(v) {}
    Value(double v) : _v(v) {}
    Value(const char* v) : _v(std::string(v)) {}
    Value(std::string v) : _v(std::move(v)) {}
    Value(ValueList v) : _v(std::make_shared<ValueList>(std::move(v))) {}
    Value(ValueMap v) : _v(std::make_shared<ValueMap>(std::move(v))) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(_v); }
    bool isBool() const { return std::holds_alternative<bool>(_v); }
    bool isInt32() const { return std::holds_alternative<int32_t>(_v); }
    bool isInt64() const { return std::holds_alternative<int64_t>(_v); }
    bool isDouble() const { return std::holds_alternative<double>(_v); }
    bool isString() const { return std::holds_alternative<std::string>(_v); }
    bool isList() const { return std::holds_alternative<std::shared_ptr<ValueList>>(_v); }
    bool isMap() const { return std::holds_alternative<std::shared_ptr<ValueMap>>(_v); }

    bool asBool() const { return std::get<bool>(_v); }
    int32_t asInt32() const { return std::get<int32_t>(_v); }
    int64_t asInt64() const { return std::get<int64_t>(_v); }
    double asDouble() const { return std::get<double>(_v); }
    const std::string& asString() const { return std::get<std::string>(_v); }
    const ValueList& asList() const { return *std::get<std::shared_ptr<ValueList>>(_v); }
    const ValueMap& asMap() const { return *std::get<std::shared_ptr<ValueMap>>(_v); }

    const Storage& storage() const { return _v; }

    friend bool operator==(const Value& a, const Value& b);

private:
    Storage _v;
};

// Typed readers of one key of a map. `find` gives the value of a key or none.
const Value* find(const ValueMap& map, const std::string& key);

// 32-bit or 64-bit integer, else the fallback.
int64_t readInteger(const ValueMap& map, const std::string& key, int64_t fallback = -1);
// Double, or a 32-bit integer converted; anything else (a 64-bit integer too) gives the fallback.
double readNumber(const ValueMap& map, const std::string& key, double fallback);
bool readFlag(const ValueMap& map, const std::string& key, bool fallback);
std::string readText(const ValueMap& map, const std::string& key, const std::string& fallback);
// Strict readers: present with the stated type, else none.
std::optional<bool> strictFlag(const ValueMap& map, const std::string& key);
std::optional<double> strictNumber(const ValueMap& map, const std::string& key);
std::optional<std::string> strictText(const ValueMap& map, const std::string& key);
// Colour component: 32-bit or 64-bit integer clamped to 0..255, else 0.
int32_t readColour(const ValueMap& map, const std::string& key);

} // namespace paneweave
