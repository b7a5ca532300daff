/*
 * Holds the home window's look rules as functions without state of their own: section order and
 * labels, presence rows, and avatar values. The three presence functions share one lookup, so a
 * status gets its colour, label and icon from the same row. Unknown or unreadable input gets a
 * fixed fallback instead of an error.
 */
#include "ui/shell/home_look.h"

#include "l10n/translation_key.h"

#include "core/whole_match.h"

#include <QRegularExpression>

#include <cmath>

namespace qv::shell {

// The position in this list is not the section's number: with study mode, section 6 stands at
// position 5 and settings, number 5, at position 6.
std::vector<int> homeSectionOrder(bool studyEnabled)
{
    std::vector<int> order{sectionChat, sectionPrivate, sectionCommunity, sectionGallery, sectionAdvertising};
    if (studyEnabled)
        order.push_back(sectionStudy);
    order.push_back(sectionSettings);
    order.push_back(sectionWelcome);
    return order;
}

// Gives the French key itself, untranslated, and an empty text for an unknown number.
QString homeSectionLabel(int section, bool serverWorkspace)
{
    switch (section) {
    case sectionChat: return serverWorkspace ? QStringLiteral(QV_TR_KEY("Serveurs")) : QStringLiteral(QV_TR_KEY("Discussions"));
    case sectionPrivate: return QStringLiteral(QV_TR_KEY("Messages privés"));
    case sectionCommunity: return QStringLiteral(QV_TR_KEY("Communauté"));
    case sectionGallery: return QStringLiteral(QV_TR_KEY("Galerie"));
    case sectionAdvertising: return QStringLiteral(QV_TR_KEY("Publicité"));
    case sectionSettings: return QStringLiteral(QV_TR_KEY("Paramètres"));
    case sectionStudy: return QStringLiteral(QV_TR_KEY("Étude"));
    case sectionWelcome: return QStringLiteral(QV_TR_KEY("Accueil"));
    default: return {};
    }
}

QString homeBottomLabel(int section, bool serverWorkspace)
{
    return section == sectionPrivate ? QStringLiteral(QV_TR_KEY("Messages")) : homeSectionLabel(section, serverWorkspace);
}

bool isNarrowWidth(double width)
{
    // A width of exactly 780 already counts as wide.
    return width < 780;
}

int chatPaneWidth(bool serverWorkspace)
{
    return serverWorkspace ? 334 : 272;
}

QStringList presenceChoices()
{
    return {QStringLiteral("online"), QStringLiteral("focus"), QStringLiteral("away"), QStringLiteral("dnd"),
            QStringLiteral("invisible")};
}

namespace {

// The text pointers refer to literals, so rows can be constant and be returned by reference. The
// colour is alpha, red, green, blue, with full alpha in every row.
struct PresenceRow {
    const char16_t* status;
    const char16_t* label;
    QRgb colour;
    const char* icon;
};

// Exact, case-sensitive statuses; anything else reads as online.
constexpr PresenceRow presenceRows[] = {
    {u"focus", QV_TR_KEY(u"Concentré"), 0xFFB59BFF, "presence-focus"},
    {u"away", QV_TR_KEY(u"Absent"), 0xFFF4BD61, "presence-away"},
    {u"dnd", QV_TR_KEY(u"Ne pas déranger"), 0xFFF17777, "presence-dnd"},
    {u"invisible", QV_TR_KEY(u"Invisible"), 0xFF70798B, "presence-hidden"},
    {u"offline", QV_TR_KEY(u"Hors ligne"), 0xFF70798B, "presence-hidden"},
};
// Kept out of the table because it is also the fallback: "online" itself gets here by matching no
// row.
constexpr PresenceRow onlineRow{u"online", QV_TR_KEY(u"En ligne"), 0xFF70E5A1, "presence-online"};

const PresenceRow& presenceRow(const QString& status)
{
    for (const PresenceRow& row : presenceRows) {
        if (status == QStringView(row.status))
            return row;
    }
    return onlineRow;
}

} // namespace

QColor presenceColor(const QString& status)
{
    return QColor::fromRgba(presenceRow(status).colour);
}

QString presenceLabel(const QString& status)
{
    return QString::fromUtf16(presenceRow(status).label);
}

QString presenceIcon(const QString& status)
{
    return QString::fromLatin1(presenceRow(status).icon);
}

QString initials(const QString& name)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    // An empty or blank name splits into one empty part, which the loop skips, so the result is
    // empty. "  jean paul marie " gives "JP".
    const QStringList parts = name.trimmed().split(spaces);
    QString result;
    for (qsizetype i = 0; i < parts.size() && i < 2; ++i) {
        const QString& part = parts[i];
        if (part.isEmpty())
            continue;
        // A whole code point, so that a name starting with an emoji keeps its character.
        const qsizetype units = part.size() > 1 && part[0].isHighSurrogate() && part[1].isLowSurrogate() ? 2 : 1;
        result += part.left(units);
    }
    // Upper-casing comes last and can lengthen the text: "ß" becomes "SS".
    return result.toUpper();
}

QColor hexColor(const QString& text)
{
    static const QColor fallback = QColor::fromRgba(0xFFAAB7FF);
    QString digits = text;
    const qsizetype hash = digits.indexOf(QLatin1Char('#'));
    // Only the first "#" is removed; a second one fails the match below and gives the fallback.
    if (hash >= 0)
        digits.remove(hash, 1);
    // Hexadecimal digits only, as many as a 64-bit parse takes: no sign, space or "0x".
    static const QRegularExpression hexDigits = qv::wholeRegex(QStringLiteral("[0-9A-Fa-f]{1,16}"));
    if (!qv::wholeMatch(hexDigits, digits))
        return fallback;
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    if (!ok)
        return fallback;
    // Short notation is not expanded: "#F00" is the number 0x000F00, a dark green. With eight
    // digits the first two are dropped, so "#80FF0000" is opaque red.
    return QColor::fromRgba(0xFF000000u | static_cast<QRgb>(value & 0xFFFFFFu));
}

int avatarDecodeSize(double diameter, double devicePixelRatio)
{
    const double scaled = std::ceil(diameter * devicePixelRatio);
    // Written as a negation so that a NaN also gives 32. Both limits are tested before the
    // conversion to int, which a huge value would overflow: 40 at ratio 1.25 gives 50, and 300 at
    // 2 gives 512.
    if (!(scaled >= 32))
        return 32;
    return scaled > 512 ? 512 : static_cast<int>(scaled);
}

double presenceRingWidth(double diameter)
{
    return diameter >= 36 ? 2.0 : 1.5;
}

HomeLook* HomeLook::create(QQmlEngine*, QJSEngine*)
{
    // Made without a parent, for the QML engine that asks for the singleton.
    return new HomeLook();
}

QString HomeLook::icon(const QString& name) const
{
    // Only builds the address, without checking that the icon exists; it takes the names
    // presenceIcon() gives.
    return QStringLiteral("qrc:/quorvane/shell/icons/") + name + QStringLiteral(".svg");
}

} // namespace qv::shell
