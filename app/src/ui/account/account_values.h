#pragma once
// How the account tools read the server's loosely typed values: a flag counts only when it is exactly true,
// and an id is the integer written by the value's text form ("12" and 12 alike; 12.5 or "x" are none).
#include "core/json.h"
#include "models/qv_readers.h"

#include <optional>

namespace qv::account {

inline bool isExactlyTrue(const Json& map, const char* key)
{
    const Json& value = models::field(map, key);
    return value.is_boolean() && value.get<bool>();
}

inline std::optional<qint64> intFromTextForm(const Json& value)
{
    bool ok = false;
    const qint64 number = qvTextForm(value).toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace qv::account
