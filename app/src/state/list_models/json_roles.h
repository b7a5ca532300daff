#pragma once
// Role values read from the server's maps (servers, channels, members) for the list models.
#include "core/json.h"
#include "models/qv_readers.h"

#include <QVariant>

namespace qv {

// A text field as the views show it: the text, or undefined when absent or of another type.
inline QVariant textRole(const Json& map, const char* key)
{
    const Json& value = models::field(map, key);
    return value.is_string() ? QVariant(toQString(value)) : QVariant();
}

} // namespace qv
