#include "ui/conversations/message_markup.h"

#include "core/strict_url.h"
#include "models/qv_readers.h"
#include "ui/conversations/conversation_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace qv::conversations {

namespace {

// A link runs to a blank, an angle bracket or a double quote: none of them is written bare in an address, and
// a quoted address ("voir https://…") ends at its closing quote.
QString linkPattern()
{
    return QStringLiteral("https?://[^") + whiteSpaceClass() + QStringLiteral("<>\"]+");
}

// A matched link without its trailing punctuation, and that punctuation.
std::pair<QString, QString> splitTrailingPunctuation(const QString& matched)
{
    static const QRegularExpression trailing(QStringLiteral("[.,!?;:]+\\z"));
    const QRegularExpressionMatch found = trailing.match(matched);
    if (!found.hasMatch())
        return {matched, QString()};
    return {matched.left(found.capturedStart()), found.captured()};
}

// The address of a link's text: it must parse and name a host. The address kept is the encoded one.
std::optional<QUrl> linkAddress(const QString& text)
{
    const QUrl tolerant(text, QUrl::TolerantMode);
    if (!tolerant.isValid() || tolerant.host().isEmpty())
        return std::nullopt;
    return parseStrictUrl(QString::fromLatin1(tolerant.toEncoded()));
}

struct MentionTable
{
    std::map<QString, qv::Json> byName; // lower-cased user name → entry
};

MentionTable mentionTable(const std::vector<qv::Json>& mentions)
{
    MentionTable table;
    for (const qv::Json& entry : mentions) {
        if (!entry.is_object())
            continue;
        const auto name = entry.find("username");
        if (name == entry.end() || !name->is_string() || name->get<std::string>().empty())
            continue;
        table.byName[QString::fromStdString(name->get<std::string>()).toLower()] = entry;
    }
    return table;
}

QRegularExpression markupPatternOf(const QStringList& escapedNames);

// The pattern depends only on the mentioned names, and compiling it costs far more than matching a body:
// the last patterns made are kept (per thread, as a pattern is not shared across threads).
QRegularExpression markupPattern(const MentionTable& table)
{
    QStringList names;
    for (const auto& [name, entry] : table.byName)
        names.append(QRegularExpression::escape(name));
    thread_local QHash<QString, QRegularExpression> made;
    const QString key = names.join(QLatin1Char('\n'));
    const auto found = made.constFind(key);
    if (found != made.constEnd())
        return *found;
    if (made.size() >= 64)
        made.clear();
    QRegularExpression pattern = markupPatternOf(names);
    made.insert(key, pattern);
    return pattern;
}

QRegularExpression markupPatternOf(const QStringList& escapedNames)
{
    QStringList names = escapedNames;
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    const QString space = whiteSpaceClass();
    const QString mention = names.isEmpty()
        ? QStringLiteral("(?!)")
        : QStringLiteral("@(?:") + names.join(QLatin1Char('|')) + QStringLiteral(")(?=\\z|[") + space
            + QStringLiteral(".,!?;:()\\[\\]{}<>\"'])");
    const QString pattern = QStringLiteral("(?<url>") + linkPattern() + QStringLiteral(")|(?<mention>") + mention
        + QStringLiteral(")|(?<bold>\\*\\*(?<boldText>[\\s\\S]+?)\\*\\*)")
        + QStringLiteral("|(?<strike>~~(?<strikeText>[\\s\\S]+?)~~)")
        + QStringLiteral("|(?<spoiler>\\|\\|(?<spoilerText>[\\s\\S]+?)\\|\\|)")
        + QStringLiteral("|(?<italic>\\*(?<italicText>[^*\\n]+)\\*)");
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

} // namespace

std::vector<MarkupSpan> messageBodySpans(const QString& body, const std::vector<qv::Json>& mentions)
{
    using Kind = MarkupSpan::Kind;
    std::vector<MarkupSpan> spans;
    const auto plain = [&spans](QString text) {
        if (!text.isEmpty())
            spans.push_back({Kind::Plain, std::move(text), {}, 0});
    };
    const MentionTable table = mentionTable(mentions);
    const QRegularExpression pattern = markupPattern(table);
    qsizetype position = 0;
    auto matches = pattern.globalMatch(body);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        plain(body.mid(position, match.capturedStart() - position));
        position = match.capturedEnd();
        if (match.capturedStart(u"url") >= 0) {
            const auto [link, suffix] = splitTrailingPunctuation(match.captured(u"url"));
            const auto address = linkAddress(link);
            if (!address) {
                plain(match.captured());
                continue;
            }
            spans.push_back({Kind::Link, link, *address, 0});
            plain(suffix);
        } else if (match.capturedStart(u"mention") >= 0) {
            const QString typed = match.captured(u"mention");
            const auto entry = table.byName.find(typed.mid(1).toLower());
            if (entry == table.byName.end()) {
                plain(typed);
                continue;
            }
            const auto id = entry->second.find("id");
            const qint64 memberId = id == entry->second.end() ? 0 : qvNullableInt(*id).value_or(0);
            spans.push_back({Kind::Mention, typed, {}, memberId});
        } else if (match.capturedStart(u"bold") >= 0) {
            spans.push_back({Kind::Bold, match.captured(u"boldText"), {}, 0});
        } else if (match.capturedStart(u"strike") >= 0) {
            spans.push_back({Kind::Strike, match.captured(u"strikeText"), {}, 0});
        } else if (match.capturedStart(u"spoiler") >= 0) {
            spans.push_back({Kind::Spoiler, match.captured(u"spoilerText"), {}, 0});
        } else {
            spans.push_back({Kind::Italic, match.captured(u"italicText"), {}, 0});
        }
    }
    plain(body.mid(position));
    return spans;
}

std::optional<QUrl> firstHttpUrl(const QString& text)
{
    // Most bodies hold no link: a plain search spares them the pattern.
    if (!text.contains(QLatin1String("http"), Qt::CaseInsensitive))
        return std::nullopt;
    static const QRegularExpression link(linkPattern(), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = link.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return linkAddress(splitTrailingPunctuation(match.captured()).first);
}

} // namespace qv::conversations
