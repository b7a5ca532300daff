/*
 * Reads clock times and web links out of free text with two regular expressions. For restarts,
 * serverRestartTimes extracts the times, nextServerRestart picks the nearest one after a given
 * moment, and formatServerRestart words the wait in French. For prerequisites,
 * serverPostPrerequisiteSegments cuts the text and lets serverPostUrl decide which candidates
 * become links, then serverPostPrerequisitesMarkup renders the segments as anchors that carry an
 * index. The functions share only the compiled patterns, and none of them reads the system clock.
 */
#include "ui/communities/listings/server_post_text.h"

#include "l10n/translation_key.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace qv::communities {

namespace {

// White space as the schedule's author may type it: ASCII blanks and the Unicode spaces (a no-break space
// between "15" and "h" is common in French).
#define QV_BLANK "[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]"

// Word boundaries and digits in the ASCII sense (no Unicode properties): an accented letter right before
// the hour does not stop a match, an ASCII letter does.
const QRegularExpression& restartTimePattern()
{
    // The hour may have one digit but the minute needs two: "6h00" and "23 : 15" match, "7:5" does
    // not. "24:00" gives nothing, since 24 fits neither alternative and no word boundary lies
    // between its digits. "18h30min" is rejected by the closing boundary.
    static const QRegularExpression pattern(
        QStringLiteral("\\b([01]?[0-9]|2[0-3])" QV_BLANK "*(?::|h|H)" QV_BLANK "*([0-5][0-9])\\b"));
    return pattern;
}

const QRegularExpression& linkPattern()
{
    // A candidate runs up to the first blank, angle bracket, straight double quote or control
    // character. It is deliberately greedy: sentence punctuation caught at its end is given back
    // by serverPostPrerequisiteSegments.
    static const QRegularExpression pattern(QStringLiteral("https?://(?:(?!" QV_BLANK ")[^<>\"\\x{00}-\\x{1F}])+"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

#undef QV_BLANK

bool isTrailingMark(QChar c)
{
    switch (c.unicode()) {
    case u'.': case u';': case u',': case u'!': case u'?': case u'\u2026': case u':': case u'\'': case u'\u2019':
    case u'\u201D': case u'\u00BB': case u'"':
        return true;
    default:
        return false;
    }
}

QChar openingOf(QChar closing)
{
    switch (closing.unicode()) {
    case u')': return u'(';
    case u']': return u'[';
    case u'}': return u'{';
    // A null character means "not a closing bracket", which ends the trimming loop of
    // serverPostPrerequisiteSegments.
    default: return QChar();
    }
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The authority of "scheme://authority/…": the text between "//" and the first "/", "?" or "#"; none when
// the address has no "//" right after its scheme.
std::optional<QString> authorityOf(const QString& address)
{
    const qsizetype colon = address.indexOf(u':');
    if (colon < 0 || address.mid(colon + 1, 2) != QStringLiteral("//"))
        return std::nullopt;
    const qsizetype start = colon + 3;
    qsizetype end = start;
    while (end < address.size() && address[end] != u'/' && address[end] != u'?' && address[end] != u'#')
        ++end;
    return address.mid(start, end - start);
}

} // namespace

QList<ServerRestartTime> serverRestartTimes(const QString& schedule)
{
    QList<ServerRestartTime> times;
    QRegularExpressionMatchIterator matches = restartTimePattern().globalMatch(schedule);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const ServerRestartTime time{match.captured(1).toInt(), match.captured(2).toInt()};
        // Compared as numbers, so "6h00" and "06:00" are one time. "18 h 30, 6h00, 06:00" yields
        // 6:00 then 18:30.
        if (!times.contains(time))
            times.append(time);
    }
    std::stable_sort(times.begin(), times.end(), [](const ServerRestartTime& a, const ServerRestartTime& b) {
        return a.hour != b.hour ? a.hour < b.hour : a.minute < b.minute;
    });
    return times;
}

std::optional<QDateTime> nextServerRestart(const QString& schedule, const QDateTime& now)
{
    std::optional<QDateTime> next;
    for (const ServerRestartTime& time : serverRestartTimes(schedule)) {
        QDateTime candidate(now.date(), QTime(time.hour, time.minute), now.timeZone());
        // A restart due exactly now counts as past and moves to the next day. At 10:00 with 6:00
        // and 18:30, the candidates are tomorrow 6:00 and today 18:30, and the latter wins.
        if (candidate <= now)
            candidate = candidate.addSecs(24 * 60 * 60);
        // The sorted order is not enough to stop at the first time, because an early hour may have
        // moved to tomorrow while a later one is still ahead today.
        if (!next || candidate < *next)
            next = candidate;
    }
    return next;
}

QString formatServerRestart(const QDateTime& next, const QDateTime& now)
{
    // Whole seconds cut towards zero, then minutes rounded up.
    const qint64 seconds = now.msecsTo(next) / 1000;
    // 90 seconds give (90 + 59) / 60 = 2 minutes and 60 give exactly 1. Less than one second has
    // already been cut to 0, which is worded as under a minute.
    qint64 minutes = seconds > 0 ? (seconds + 59) / 60 : seconds / 60;
    // A moment already past shows as 0, and the delay never reads more than 24 h.
    minutes = std::clamp<qint64>(minutes, 0, 1440);
    QString delay;
    if (minutes == 0)
        delay = QStringLiteral(QV_AS_WRITTEN("moins d’une minute"));
    else if (minutes < 60)
        delay = QString::number(minutes) + QStringLiteral(" min");
    else {
        delay = QString::number(minutes / 60) + QStringLiteral(" h");
        if (minutes % 60 >= 1)
            delay += QLatin1Char(' ') + QString::number(minutes % 60) + QStringLiteral(" min");
    }
    // Both dates must be in the same zone before they are compared, or a restart near midnight
    // could get the wrong day word. Any date other than today's reads as tomorrow, so `next`
    // should come from nextServerRestart.
    const QDateTime local = next.toTimeZone(now.timeZone());
    // Shown as written, in French, whatever the interface language.
    const QString day = local.date() == now.date() ? QStringLiteral(QV_AS_WRITTEN("aujourd’hui"))
                                                   : QStringLiteral(QV_AS_WRITTEN("demain"));
    return QStringLiteral(QV_AS_WRITTEN("Dans ")) + delay + QStringLiteral(" · ") + day + QStringLiteral(QV_AS_WRITTEN(" à ")) +
           twoDigits(local.time().hour()) + QLatin1Char(':') + twoDigits(local.time().minute());
}

QUrl serverPostUrl(const QString& text)
{
    const QString address = text.trimmed();
    // Strict parsing refuses malformed addresses instead of repairing them, so what is opened is
    // what was written.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return {};
    // Read from the text itself: an "@" with nothing before it is user information all the same.
    const std::optional<QString> authority = authorityOf(address);
    if (!authority || authority->contains(u'@'))
        return {};
    const QString host = url.host();
    if (host.isEmpty() || std::any_of(host.begin(), host.end(), [](QChar c) { return c.isSpace(); }))
        return {};
    return url;
}

bool isServerPostUrl(const QString& text)
{
    return serverPostUrl(text).isValid();
}

QList<ServerPostPrerequisiteSegment> serverPostPrerequisiteSegments(const QString& text)
{
    QList<ServerPostPrerequisiteSegment> segments;
    qsizetype position = 0;
    QRegularExpressionMatchIterator matches = linkPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const qsizetype start = match.capturedStart();
        const qsizetype end = match.capturedEnd();
        if (position < start)
            segments.append({text.mid(position, start - position), {}});
        const QString link = match.captured();
        qsizetype kept = link.size();
        while (kept > 0) {
            const QChar last = link[kept - 1];
            if (isTrailingMark(last)) {
                --kept;
                continue;
            }
            const QChar opening = openingOf(last);
            if (opening.isNull())
                break;
            const QStringView part = QStringView(link).left(kept);
            if (part.count(opening) < part.count(last))
                --kept;
            else
                break;
        }
        const QString head = link.left(kept);
        const QUrl url = serverPostUrl(head);
        if (url.isValid()) {
            segments.append({head, url});
            if (kept < link.size())
                segments.append({link.mid(kept), {}});
        } else {
            // A refused address goes back whole as plain text, including the characters peeled
            // from its end, so no text is lost.
            segments.append({link, {}});
        }
        position = end;
    }
    if (position < text.size())
        segments.append({text.mid(position), {}});
    return segments;
}

QString serverPostPrerequisitesMarkup(const QList<ServerPostPrerequisiteSegment>& segments, const QString& linkColor)
{
    QString markup;
    for (qsizetype index = 0; index < segments.size(); ++index) {
        const ServerPostPrerequisiteSegment& segment = segments[index];
        const QString escaped = segment.text.toHtmlEscaped();
        if (segment.isLink()) {
            // The index counts plain segments too, so it can be used directly on the same list.
            // The escaped text is appended after the arg calls, so a "%1" typed by the author is
            // not taken for a placeholder.
            markup += QStringLiteral("<a href=\"segment:%1\" style=\"color:%2; font-weight:bold; text-decoration:underline;\">")
                          .arg(index)
                          .arg(linkColor.toHtmlEscaped()) +
                      escaped + QStringLiteral("</a>");
        } else {
            markup += escaped;
        }
    }
    // Blanks and line breaks as typed.
    return QStringLiteral("<div style=\"white-space:pre-wrap;\">") + markup + QStringLiteral("</div>");
}

} // namespace qv::communities
