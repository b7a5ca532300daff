/*
 * Converts between wall-clock texts in the machine's zone and the UTC texts of the server. Typed
 * text is checked by utcInput and written by utcText; server values are read through
 * qvActivityDate, and an unreadable one gives an empty text or no value.
 */
#include "models/community_event_schedule.h"

#include "core/whole_match.h"
#include "models/qv_readers.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {
// Pads with zeros on the left: 7 at width 2 gives "07", and a wider number is kept whole.
QString pad(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}
} // namespace

std::optional<QString> QvEventSchedule::utcInput(const QString& localText)
{
    static const QRegularExpression shape(QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2})(?::(\\d{2}))?"));
    const auto m = qv::wholeMatchResult(shape, localText.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(1).toInt(), month = m.captured(2).toInt(), day = m.captured(3).toInt();
    const int hour = m.captured(4).toInt(), minute = m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // An hour that occurs twice when the clocks go back passes the check below, and Qt picks one
    // of its two instants.
    const QDateTime local(date, time, Qt::LocalTime);
    // A wall time the clocks skip comes back moved (or invalid): every part must survive the round trip.
    if (!local.isValid() || local.date() != date || local.time() != time)
        return std::nullopt;
    return utcText(local);
}

QString QvEventSchedule::utcText(const QDateTime& instant)
{
    // All parts are read after the conversion because the date can change too: 00:30 on 1 January
    // at UTC+1 is 23:30 on 31 December of the year before.
    const QDateTime utc = instant.toUTC();
    return pad(utc.date().year(), 4) + u'-' + pad(utc.date().month(), 2) + u'-' + pad(utc.date().day(), 2) + u'T'
        + pad(utc.time().hour(), 2) + u':' + pad(utc.time().minute(), 2) + u':' + pad(utc.time().second(), 2) + u'.'
        + pad(utc.time().msec(), 3) + u'Z';
}

std::optional<QDateTime> QvEventSchedule::serverInstant(const qv::Json& serverValue)
{
    return qvActivityDate(serverValue);
}

QString QvEventSchedule::localMinuteText(const qv::Json& serverValue)
{
    const auto at = qvActivityDate(serverValue);
    if (!at)
        return QString();
    return at->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString QvEventSchedule::localInput(const qv::Json& serverValue)
{
    const auto at = qvActivityDate(serverValue);
    if (!at)
        return QString();
    // Seconds are dropped, not rounded, so 10:30:59 gives 10:30, in a form that utcInput takes
    // back.
    const QDateTime local = at->toLocalTime();
    return pad(local.date().year(), 4) + u'-' + pad(local.date().month(), 2) + u'-' + pad(local.date().day(), 2) + u'T'
        + pad(local.time().hour(), 2) + u':' + pad(local.time().minute(), 2);
}
