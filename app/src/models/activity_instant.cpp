/*
 * Reads the server's UTC texts into instants, converts Qt times to the same type and reads JSON
 * members that may be absent. Parsing checks the form, then the ranges, and does its arithmetic
 * last.
 */
#include "models/activity_instant.h"

#include "core/whole_match.h"

#include <QRegularExpression>

namespace qv {

std::optional<ActivityInstant> parseActivityInstant(const Json& value, int maxFractionDigits)
{
    using namespace std::chrono;
    if (!value.is_string())
        return std::nullopt;
    const QString text = toQString(value);
    const QRegularExpression form(
        QStringLiteral("([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]{1,%1}))?Z")
            .arg(maxFractionDigits));
    const QRegularExpressionMatch match = wholeMatchResult(form, text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    // A parser would roll an impossible date or time over into the next one; such a text is refused.
    const year_month_day date{year{number(1)}, month{unsigned(number(2))}, day{unsigned(number(3))}};
    if (!date.ok() || number(4) > 23 || number(5) > 59 || number(6) > 59)
        return std::nullopt;
    QString fraction = match.captured(7);
    // Zeros on the right turn the digits into microseconds: "5" becomes 500000, no digits become
    // 0. Longer texts are not cut, so maxFractionDigits must lie between 1 and 6.
    fraction = fraction.leftJustified(6, u'0');
    return ActivityInstant{sys_days{date}} + hours{number(4)} + minutes{number(5)} + seconds{number(6)}
           + microseconds{fraction.toInt()};
}

ActivityInstant activityInstantOf(const QDateTime& time)
{
    return ActivityInstant{std::chrono::milliseconds{time.toMSecsSinceEpoch()}};
}

const Json& activityField(const Json& object, const char* key)
{
    // The shared null outlives the call, so a reference can be returned for an absent member too.
    static const Json none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

} // namespace qv
