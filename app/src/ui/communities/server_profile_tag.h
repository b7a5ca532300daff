#pragma once
// A server's tag as members show it beside their name: a short label, the server's name and an optional
// icon. Only a tag that passes `parse` is shown; anything else shows nothing.
#include "core/json.h"

#include <QString>

#include <optional>

namespace qv::communities {

struct ServerProfileTag
{
    QString label;
    QString serverName;
    std::optional<QString> iconPath;

    // The tag of a tag map as the server sends it with a message or a member, or none when the map names no
    // server or its label is not 2 to 8 code points without spaces, angle brackets or control characters.
    // A bad icon path alone only drops the icon.
    static std::optional<ServerProfileTag> parse(const Json& value);
};

// Whether a label may be shown: 2 to 8 code points, none of them a space, "<", ">" or a control character.
bool serverTagLabelShowable(const QString& label);

} // namespace qv::communities
