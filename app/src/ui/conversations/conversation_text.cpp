/*
 * Turns raw message data into the short strings the conversation view shows, plus two small
 * classifications by key or file name. The functions share no changing state: what they keep
 * between calls is compiled patterns and the list of accepted font keys. Times try the server
 * parser first and Qt's ISO parser second, and both end in one label builder. Texts that depend on
 * the language go through the lookup the caller passes in.
 */
#include "ui/conversations/conversation_text.h"

#include "l10n/translation_key.h"
#include "models/message_grouping.h"

#include <QDateTime>
#include <QRegularExpression>

namespace qv::conversations {

// The doubled backslashes reach the pattern engine as escapes, and the bare blank after \r is
// itself a member of the class. Without surrounding brackets the text would match these characters
// in sequence instead of any one of them.
QString whiteSpaceClass()
{
    return QStringLiteral("\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
                          "\\x{205F}\\x{3000}\\x{FEFF}");
}

namespace {

QString conversationTimeLabel(const QDateTime& local)
{
    // Written digit by digit: cheaper than the argument formatter, and a card reads one per message.
    const QDate date = local.date();
    const QTime time = local.time();
    QString label;
    // Sixteen characters is the full label with a four-digit year: ten for the date, one blank,
    // five for the time.
    label.reserve(16);
    // Right for 0 to 99: 7 gives "0" then "7", 23 gives "2" then "3". The year has more digits and
    // is therefore written by QString::number.
    const auto two = [&label](int value) {
        label += QChar(u'0' + value / 10);
        label += QChar(u'0' + value % 10);
    };
    two(date.day());
    label += QLatin1Char('/');
    two(date.month());
    label += QLatin1Char('/');
    label += QString::number(date.year());
    label += QLatin1Char(' ');
    two(time.hour());
    label += QLatin1Char(':');
    two(time.minute());
    return label;
}

} // namespace

QString messageTime(const QString& serverTime)
{
    if (const auto utc = serverTimeUtc(serverTime))
        return conversationTimeLabel(utc->toLocalTime());
    // Fallback for text the server parser refuses. Without a "T" the first blank becomes one and
    // "Z" marks it as UTC, so "2024-03-05 08:07:00" is read as "2024-03-05T08:07:00Z". Text that
    // already has a "T" is parsed unchanged.
    QString iso = serverTime;
    if (!iso.contains(QLatin1Char('T'))) {
        const qsizetype blank = iso.indexOf(QLatin1Char(' '));
        if (blank >= 0)
            iso[blank] = QLatin1Char('T');
        iso += QLatin1Char('Z');
    }
    const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return QString();
    return conversationTimeLabel(parsed.toLocalTime());
}

QString typingLabel(const std::vector<qv::Json>& members, const TextLookup& text)
{
    // Reads members[i] unchecked, so each call below comes after a test that the list is long
    // enough. An entry that is no object, or whose username is missing or not a string, gets the
    // generic name.
    const auto nameOf = [&](std::size_t i) -> QString {
        const qv::Json& member = members[i];
        if (member.is_object()) {
            const auto found = member.find("username");
            if (found != member.end() && found->is_string())
                return QString::fromStdString(found->get<std::string>());
        }
        return text(QStringLiteral(QV_TR_KEY("Un membre")), {});
    };
    if (members.empty())
        return QString();
    if (members.size() == 1)
        return text(QStringLiteral(QV_TR_KEY("{name} écrit…")), {{QStringLiteral("name"), nameOf(0)}});
    if (members.size() == 2)
        return text(QStringLiteral(QV_TR_KEY("{first} et {second} écrivent…")),
                    {{QStringLiteral("first"), nameOf(0)}, {QStringLiteral("second"), nameOf(1)}});
    // Two names are spelled out and the rest counted: five members give two names and a count of
    // 3.
    return text(QStringLiteral(QV_TR_KEY("{first}, {second} et {count} autres écrivent…")),
                {{QStringLiteral("first"), nameOf(0)},
                 {QStringLiteral("second"), nameOf(1)},
                 {QStringLiteral("count"), QString::number(members.size() - 2)}});
}

QString messagePreview(const QString& body, const QString& fallback)
{
    static const QRegularExpression runs(QLatin1Char('[') + whiteSpaceClass() + QStringLiteral("]+"));
    QString line = body;
    line.replace(runs, QStringLiteral(" "));
    // Trimmed with the same white space: QString::trimmed knows other characters.
    static const QRegularExpression ends(QStringLiteral("^ | \\z"));
    // After the replacement above, each end holds at most one blank, so removing one is enough: "
    // a \n b " becomes " a b ", then "a b". A body of white space alone becomes one blank, then
    // empty, and gives the fallback.
    line.remove(ends);
    return line.isEmpty() ? fallback : line;
}

QString pollTotalLabel(qint64 total)
{
    return QString::number(total) + (total >= 2 ? QStringLiteral(" votes") : QStringLiteral(" vote"));
}

QString authorMessageFontFamily(const QString& key)
{
    static const QStringList accepted{QStringLiteral("system"), QStringLiteral("inter"), QStringLiteral("nunito"),
                                      QStringLiteral("lexend"), QStringLiteral("space"), QStringLiteral("outfit"),
                                      QStringLiteral("rubik"),  QStringLiteral("plex"),  QStringLiteral("sans"),
                                      QStringLiteral("serif"),  QStringLiteral("merriweather"),
                                      QStringLiteral("playfair"), QStringLiteral("mono"), QStringLiteral("fira")};
    return accepted.contains(key) ? key : QStringLiteral("system");
}

// The key is first reduced to an accepted one, so an unknown key ends up as "system" and yields no
// value. Accepted keys not named in a branch, such as "inter" or "rubik", share the last return.
std::optional<QString> authorMessageFontValue(const QString& key)
{
    const QString family = authorMessageFontFamily(key);
    if (family == u"serif" || family == u"merriweather" || family == u"playfair")
        return QStringLiteral("Georgia");
    if (family == u"mono" || family == u"fira")
        return QStringLiteral("Consolas");
    if (family == u"nunito" || family == u"lexend")
        return QStringLiteral("Trebuchet MS");
    if (family == u"space")
        return QStringLiteral("Verdana");
    if (family == u"system")
        return std::nullopt;
    return QStringLiteral("Arial");
}

bool isAudioAttachment(const QString& fileName, const QString& contentType)
{
    // Either sign is enough: "note.MP3" counts with an empty content type. The \z ties the
    // extension to the end of the name, so "a.mp3.txt" does not match.
    static const QRegularExpression audioName(QStringLiteral("\\.(aac|m4a|mp3|ogg|opus|wav|webm)\\z"),
                                              QRegularExpression::CaseInsensitiveOption);
    return contentType.toLower().startsWith(QStringLiteral("audio/")) || audioName.match(fileName).hasMatch();
}

} // namespace qv::conversations
