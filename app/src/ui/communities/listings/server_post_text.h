#pragma once
// The two free texts of a service listing that the client reads: the restart schedule, searched for clock
// times that recur every day and turned into a countdown, and the prerequisites, cut into plain text and web
// links. Time is always passed in (the member's local time, with its zone), so tests fix the clock and zone.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace qv::communities {

struct ServerRestartTime
{
    int hour = 0;
    int minute = 0;
    bool operator==(const ServerRestartTime&) const = default;
};

// The distinct clock times of a schedule ("6h00 et 18 h 30", "tous les jours à 00:00"), first written wins,
// sorted by hour then minute.
QList<ServerRestartTime> serverRestartTimes(const QString& schedule);

// The next restart after `now` (its date and zone are the member's): each time today, or tomorrow once it
// is not after now; the earliest wins. None when the schedule holds no time.
std::optional<QDateTime> nextServerRestart(const QString& schedule, const QDateTime& now);

// "Dans 2 h 30 min · aujourd’hui à 12:30": the delay rounded up to the minute, the day word and the clock.
QString formatServerRestart(const QDateTime& next, const QDateTime& now);

// Whether a text is a web address that may be opened: http or https, an authority with a host, no user
// information and no blank in the host.
bool isServerPostUrl(const QString& text);
// The address to open for a text isServerPostUrl accepts (trimmed and parsed); an invalid address otherwise.
QUrl serverPostUrl(const QString& text);

struct ServerPostPrerequisiteSegment
{
    QString text;
    // Empty for plain text.
    QUrl uri;
    bool isLink() const { return !uri.isEmpty(); }
};

// The prerequisites cut into plain pieces and links; the pieces' texts joined in order give the input back.
// Trailing punctuation and an unbalanced closing bracket stay outside the link.
QList<ServerPostPrerequisiteSegment> serverPostPrerequisiteSegments(const QString& text);

// The prerequisites as rich text for a read-only text view: every piece escaped, line breaks kept, each
// link an anchor whose target is "segment:N" (N its index among the segments), so that the view hands back
// an index and never an address taken from the markup.
QString serverPostPrerequisitesMarkup(const QList<ServerPostPrerequisiteSegment>& segments, const QString& linkColor);

} // namespace qv::communities
