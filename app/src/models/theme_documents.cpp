/*
 * Reads, checks and writes the personal, channel and profile themes. Each fromJson checks the
 * document's shape and version, then hands the colours to a constructor, which does the final
 * checks and throws QvFormatError on failure. Personal and channel palettes share one validator,
 * which also measures contrast; profile themes are checked for colour format only. Colours are
 * stored in lower case, and toJson writes a document that the matching fromJson accepts.
 */
#include "models/theme_documents.h"

#include "core/whole_match.h"
#include "l10n/translation_key.h"
#include "models/model_errors.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

using qv::Json;

namespace {
const QRegularExpression& colorPattern()
{
    static const QRegularExpression re(QStringLiteral("#[0-9a-fA-F]{6}"));
    return re;
}

bool matchesColor(const QString& s)
{
    return qv::wholeMatch(colorPattern(), s);
}

QvColorMap lowered(const QvColorMap& colors)
{
    QvColorMap out;
    out.reserve(colors.size());
    for (const auto& [k, v] : colors)
        out.emplace_back(k, v.toLower());
    return out;
}

enum class Mode { Personal, Channel };

// Returns the translation key of the first failure, or none for a valid palette. The order
// matters: the key check lets the later lookups be dereferenced, and the format check guarantees
// the hexadecimal digits that the contrast calculation reads.
std::optional<QString> validate(const QvColorMap& colors, Mode mode)
{
    static const QStringList personalKeys{"background", "rail", "sidebar", "panel", "raised", "text", "muted", "accent"};
    static const QStringList channelKeys{"background", "surface", "text", "muted", "accent"};
    static const QStringList personalText{"background", "rail", "sidebar", "panel", "raised"};
    static const QStringList personalAccent{"background", "sidebar", "panel"};
    static const QStringList channelSurfaces{"background", "surface"};
    const QStringList& keys = mode == Mode::Personal ? personalKeys : channelKeys;
    const auto find = [&colors](const QString& key) -> const QString* {
        for (const auto& [k, v] : colors)
            if (k == key)
                return &v;
        return nullptr;
    };
    // The size and the presence of each key together exclude extras and duplicates: eight personal
    // entries with "text" twice must lack one of the eight expected keys.
    bool complete = colors.size() == size_t(keys.size());
    for (const auto& key : keys)
        complete = complete && find(key) != nullptr;
    if (!complete)
        return QStringLiteral(QV_TR_KEY("La palette doit contenir uniquement les couleurs attendues."));
    for (const auto& entry : colors)
        if (!matchesColor(entry.second))
            return QStringLiteral(QV_TR_KEY("Utilisez une couleur au format #RRGGBB pour chaque champ."));
    const QString text = *find(QStringLiteral("text"));
    const QString muted = *find(QStringLiteral("muted"));
    const QString accent = *find(QStringLiteral("accent"));
    for (const auto& surface : mode == Mode::Personal ? personalText : channelSurfaces) {
        const QString s = *find(surface);
        // White text on #767676 has a contrast of about 4.54 and passes; on #777777 it is about
        // 4.48 and fails.
        if (qvColorContrast(text, s) < 4.5)
            return QStringLiteral(QV_TR_KEY("Le texte doit rester lisible sur tous les fonds (contraste 4,5 minimum)."));
        if (qvColorContrast(muted, s) < 3)
            return QStringLiteral(QV_TR_KEY("Le texte secondaire manque de contraste sur un fond (minimum 3)."));
    }
    // A personal accent is measured against background, sidebar and panel only, not rail or
    // raised; a channel accent against both of its surfaces.
    for (const auto& surface : mode == Mode::Personal ? personalAccent : channelSurfaces)
        if (qvColorContrast(accent, *find(surface)) < 3)
            return QStringLiteral(QV_TR_KEY("La couleur d’accent manque de contraste sur un fond (minimum 3)."));
    return std::nullopt;
}

// Checks only that the value is an object of strings; which keys and colours are acceptable is
// left to validate. Callers pass null for a missing "colors", which throws here.
QvColorMap readColors(const Json& value)
{
    const QString bad = QStringLiteral(QV_TR_KEY("Palette de couleurs invalide."));
    if (!value.is_object())
        throw QvFormatError(bad);
    QvColorMap out;
    for (const auto& [k, v] : value.items()) {
        if (!v.is_string())
            throw QvFormatError(bad);
        out.emplace_back(QString::fromStdString(k), qv::toQString(v));
    }
    return out;
}

// The number must be stored as an integer: 1.0 and "1" are both refused.
bool isVersionOne(const Json& object)
{
    const auto it = object.find("version");
    return it != object.end() && it->is_number_integer() && it->get<qint64>() == 1;
}

Json colorsJson(const QvColorMap& colors)
{
    Json out = Json::object();
    for (const auto& [k, v] : colors)
        out[qv::toStd(k)] = qv::toStd(v);
    return out;
}

// Converts an sRGB component to linear light, with a straight segment near black and a power curve
// above it. Byte 10 is about 0.039, below the threshold, and gives about 0.003; byte 255 gives 1.
double channel(int byte)
{
    const double c = byte / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
} // namespace

double qvColorLuminance(const QString& color)
{
    // Reads the digit pairs at positions 1, 3 and 5 of "#rrggbb". The format is not checked here:
    // an unreadable pair converts to 0 and counts as black, so callers should validate first.
    const auto part = [&color](int at) { return channel(color.mid(at, 2).toInt(nullptr, 16)); };
    return 0.2126 * part(1) + 0.7152 * part(3) + 0.0722 * part(5);
}

double qvColorContrast(const QString& a, const QString& b)
{
    const double la = qvColorLuminance(a);
    const double lb = qvColorLuminance(b);
    // The lighter colour is always on top, so the argument order is irrelevant and the result runs
    // from 1 for equal colours to 21 for black and white (1.05 / 0.05). The added 0.05 also
    // prevents a division by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Personal theme

const QStringList& QvCustomTheme::baseKeys()
{
    static const QStringList keys{"midnight", "ocean", "forest", "ember",   "amoled", "violet", "rose",  "slate",
                                  "jade",     "aurora", "crimson", "ivory", "cobalt", "grape",  "steam"};
    return keys;
}

QvCustomTheme::QvCustomTheme(const QString& base, const QvColorMap& colors) : _base(base), _colors(lowered(colors))
{
    if (!baseKeys().contains(base))
        throw QvFormatError(QStringLiteral(QV_TR_KEY("Le thème de base n’est pas reconnu.")));
    if (const auto message = validate(_colors, Mode::Personal))
        throw QvFormatError(*message);
}

QvCustomTheme QvCustomTheme::fromJson(const Json& object)
{
    const QString unsupported = QStringLiteral(QV_TR_KEY("Ce format de thème personnel n’est pas pris en charge."));
    if (!object.is_object() || !isVersionOne(object))
        throw QvFormatError(unsupported);
    // An unknown key refuses the document instead of being dropped, so adding a field to version 1
    // would make this reader reject it.
    for (const auto& item : object.items())
        if (item.key() != "version" && item.key() != "base" && item.key() != "colors")
            throw QvFormatError(unsupported);
    const auto base = object.find("base");
    if (base == object.end() || !base->is_string())
        throw QvFormatError(unsupported);
    QString baseKey = qv::toQString(*base);
    // This old base is not in baseKeys, so the constructor would throw on it. It is replaced only
    // when read from JSON, and toJson then writes "midnight".
    if (baseKey == u"windows-xp")
        baseKey = QStringLiteral("midnight");
    const auto colors = object.find("colors");
    return QvCustomTheme(baseKey, readColors(colors == object.end() ? Json() : *colors));
}

Json QvCustomTheme::toJson() const
{
    return Json{{"version", 1}, {"base", qv::toStd(_base)}, {"colors", colorsJson(_colors)}};
}

std::optional<QString> QvCustomTheme::validateColors(const QvColorMap& colors)
{
    return validate(colors, Mode::Personal);
}

// Channel theme

QvChannelTheme::QvChannelTheme(const QvColorMap& colors) : _colors(lowered(colors))
{
    if (const auto message = validate(_colors, Mode::Channel))
        throw QvFormatError(*message);
}

QvChannelTheme QvChannelTheme::fromJson(const Json& object)
{
    const QString unsupported = QStringLiteral(QV_TR_KEY("Ce format de thème serveur n’est pas pris en charge."));
    if (!object.is_object() || !isVersionOne(object))
        throw QvFormatError(unsupported);
    for (const auto& item : object.items())
        if (item.key() != "version" && item.key() != "colors")
            throw QvFormatError(unsupported);
    const auto colors = object.find("colors");
    return QvChannelTheme(readColors(colors == object.end() ? Json() : *colors));
}

// Lets a caller treat a bad theme as no theme: the server workspace stores null for it and keeps
// the server. Only the two model errors are absorbed; any other exception passes through.
std::optional<QvChannelTheme> QvChannelTheme::tryParse(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    try {
        return fromJson(value);
    } catch (const QvFormatError&) {
        return std::nullopt;
    } catch (const QvTypeError&) {
        return std::nullopt;
    }
}

Json QvChannelTheme::toJson() const
{
    return Json{{"version", 1}, {"colors", colorsJson(_colors)}};
}

std::optional<QString> QvChannelTheme::validateColors(const QvColorMap& colors)
{
    return validate(colors, Mode::Channel);
}

// Profile theme

QvProfileTheme::QvProfileTheme(const QString& primary, const QString& secondary, const QString& accent)
{
    // All three colours are checked before any is stored. No contrast is required between them,
    // unlike in the other two themes.
    for (const QString* c : {&primary, &secondary, &accent})
        if (!isColor(*c))
            throw QvFormatError(QStringLiteral(QV_TR_KEY("Utilisez une couleur au format #RRGGBB.")));
    _primary = primary.toLower();
    _secondary = secondary.toLower();
    _accent = accent.toLower();
}

bool QvProfileTheme::isColor(const QString& text)
{
    return text.size() == 7 && matchesColor(text);
}

QvProfileTheme QvProfileTheme::fromJson(const Json& object)
{
    const QString invalid = QStringLiteral(QV_TR_KEY("Ce thème de profil est invalide."));
    // Object keys are unique, so exactly four entries, all with known names, means that none is
    // missing. The const lookups below depend on this, as operator[] on a const object requires
    // the key to exist.
    if (!object.is_object() || object.size() != 4)
        throw QvFormatError(invalid);
    for (const auto& item : object.items())
        if (item.key() != "version" && item.key() != "primary" && item.key() != "secondary" && item.key() != "accent")
            throw QvFormatError(invalid);
    if (!isVersionOne(object))
        throw QvFormatError(invalid);
    const auto& p = object["primary"];
    const auto& s = object["secondary"];
    const auto& a = object["accent"];
    if (!p.is_string() || !s.is_string() || !a.is_string())
        throw QvFormatError(invalid);
    return QvProfileTheme(qv::toQString(p), qv::toQString(s), qv::toQString(a));
}

// Catches QvFormatError alone, unlike the channel version; fromJson tests that each colour is a
// string before converting it.
std::optional<QvProfileTheme> QvProfileTheme::tryParse(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    try {
        return fromJson(value);
    } catch (const QvFormatError&) {
        return std::nullopt;
    }
}

Json QvProfileTheme::toJson() const
{
    return Json{{"version", 1},
                {"primary", qv::toStd(_primary)},
                {"secondary", qv::toStd(_secondary)},
                {"accent", qv::toStd(_accent)}};
}

const std::vector<std::pair<QString, QvProfileTheme>>& QvProfileTheme::presets()
{
    // Built on the first call through the checking constructor, so a malformed colour added here
    // would throw at that point. The names are translation keys, to be translated when shown.
    static const std::vector<std::pair<QString, QvProfileTheme>> list{
        {QStringLiteral(QV_TR_KEY("Nuit violette")), QvProfileTheme("#1c2030", "#34395b", "#aeb4ff")},
        {QStringLiteral(QV_TR_KEY("Ivoire")), QvProfileTheme("#fffaf0", "#e8cfa5", "#684312")},
        {QStringLiteral(QV_TR_KEY("Forêt")), QvProfileTheme("#102a24", "#376b57", "#9ce7b8")},
        {QStringLiteral(QV_TR_KEY("Aurore")), QvProfileTheme("#281727", "#ab5265", "#ffc8a8")},
    };
    return list;
}
