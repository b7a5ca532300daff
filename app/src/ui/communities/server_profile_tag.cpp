/*
 * Reads a server tag from JSON: a wrong object, id or label gives no tag at all, while a missing
 * name falls back to a translated default and an unexpected icon path to no icon.
 */
#include "ui/communities/server_profile_tag.h"

#include "core/whole_match.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"

namespace qv::communities {

// Length is counted in code points, so an emoji of two UTF-16 units takes one of the 8 places. One
// space anywhere refuses the label: "AB C" fails.
bool serverTagLabelShowable(const QString& label)
{
    const QList<uint> points = label.toUcs4();
    if (points.size() < 2 || points.size() > 8)
        return false;
    for (const uint point : points) {
        if (point <= 0x1F || point == '<' || point == '>' || QChar::isSpace(char32_t(point)))
            return false;
    }
    return true;
}

std::optional<ServerProfileTag> ServerProfileTag::parse(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    // The server id is read from its text form: 12 and "12" name a server, 12.5, "x" and nothing do not.
    const auto id = value.find("server_id");
    bool integer = false;
    const qint64 serverId = id == value.end() ? 0 : qvTextForm(*id).toLongLong(&integer);
    if (!integer || serverId <= 0)
        return std::nullopt;
    const auto label = value.find("label");
    if (label == value.end() || !label->is_string())
        return std::nullopt;
    ServerProfileTag tag;
    tag.label = toQString(*label);
    if (!serverTagLabelShowable(tag.label))
        return std::nullopt;
    const auto name = value.find("server_name");
    tag.serverName = name != value.end() && name->is_string() ? toQString(*name)
                                                              : AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Serveur")));
    // Compiled once, at the first use. The whole path must match, so a longer path that merely
    // contains such a name leaves `iconPath` empty.
    static const QRegularExpression iconPattern =
        wholeRegex(QStringLiteral("uploads/server-tags/[a-f0-9]{48}\\.(jpg|png|gif|webp)"));
    const auto icon = value.find("icon_path");
    if (icon != value.end() && icon->is_string() && wholeMatch(iconPattern, toQString(*icon)))
        tag.iconPath = toQString(*icon);
    return tag;
}

} // namespace qv::communities
