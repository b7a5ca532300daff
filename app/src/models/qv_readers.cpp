/*
 * Reads loosely typed JSON values as flags, integers, UTC times and texts, and looks up record
 * fields by key. Integers go from qvInt to qvNullableInt, and on to parseIntText when they come as
 * text; dates go from qvActivityDate, which completes them, to qvParseIsoUtc, which tries
 * commonIsoUtc before its general expression. A number or date that can't be read gives none or
 * the fallback, while optText and text throw QvTypeError on a wrong type. field, optText and text
 * exist for both the Json tree and DocMap, so one templated body can build a record from either.
 */
#include "models/qv_readers.h"

#include "core/whole_match.h"
#include "models/model_errors.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

using qv::Json;

// Only exact forms of one count as true: 1, 1.0, "1" and "true". 2, "TRUE", " 1", null, lists and
// maps give false.
bool qvBool(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_integer())
        return value.get<qint64>() == 1;
    if (value.is_number_unsigned())
        return value.get<quint64>() == 1;
    if (value.is_number_float())
        return value.get<double>() == 1.0;
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        return s == "1" || s == "true";
    }
    return false;
}

namespace {
// Reads a decimal or hexadecimal text with an optional sign, ignoring blanks around it: " 12 "
// gives 12 and "-0x10" gives -16, while "12.0" and "" give none. A leading zero doesn't mean
// octal, so "010" is 10.
std::optional<qint64> parseIntText(const QString& raw)
{
    static const QRegularExpression shape(QStringLiteral("[+-]?(?:0[xX][0-9a-fA-F]+|[0-9]+)"));
    const QString s = raw.trimmed();
    if (!qv::wholeMatch(shape, s))
        return std::nullopt;
    const bool negative = s.startsWith(u'-');
    QStringView digits(s);
    if (s.startsWith(u'-') || s.startsWith(u'+'))
        digits = digits.mid(1);
    int base = 10;
    if (digits.size() > 2 && digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X')) {
        digits = digits.mid(2);
        base = 16;
    }
    bool ok = false;
    // Read unsigned and without its sign, because the lowest qint64 has a magnitude one above the
    // highest. That one value is returned directly below, as its magnitude can't be held in a
    // qint64 to be negated.
    const quint64 magnitude = digits.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    constexpr quint64 maxPositive = quint64(std::numeric_limits<qint64>::max());
    if (negative) {
        if (magnitude > maxPositive + 1)
            return std::nullopt;
        return magnitude == maxPositive + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    }
    if (magnitude > maxPositive)
        return std::nullopt;
    return qint64(magnitude);
}
} // namespace

std::optional<qint64> qvNullableInt(const Json& value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_unsigned()) {
        const auto v = value.get<quint64>();
        if (v > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(v);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 2^63 itself does not fit; every smaller integral double does.
        if (!std::isfinite(d) || std::trunc(d) != d || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            return std::nullopt;
        // Whole and in range by now, since converting a double outside qint64 is undefined
        // behaviour: 12.0 gives 12, while 12.5 was refused rather than rounded.
        return qint64(d);
    }
    if (value.is_string())
        return parseIntText(qv::toQString(value));
    return std::nullopt;
}

// The fallback stands for absent and unreadable values alike, so a result of 0 may be a real 0 or
// no number at all; qvNullableInt tells these apart.
qint64 qvInt(const Json& value, qint64 fallback)
{
    return qvNullableInt(value).value_or(fallback);
}

namespace {

// The form the server writes ("2026-12-01T10:15:00.000000Z"), read without the general expression: a room
// list holds two per room. Answers nothing for any other form (the expression reads it), else what the
// expression gives for it.
std::optional<std::optional<QDateTime>> commonIsoUtc(const QString& text)
{
    const qsizetype size = text.size();
    if (size < 20 || (text[size - 1] != u'Z' && text[size - 1] != u'z'))
        return std::nullopt;
    const auto digits = [&text](qsizetype from, qsizetype count) -> int {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    const int hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || text[4] != u'-'
        || text[7] != u'-' || text[10] != u'T' || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    int ms = 0;
    if (size > 20) {
        // A fraction: a point or comma, then digits, of which the first three give the milliseconds.
        if ((text[19] != u'.' && text[19] != u',') || size < 22)
            return std::nullopt;
        for (qsizetype i = 20; i < size - 1; ++i)
            if (text[i] < u'0' || text[i] > u'9')
                return std::nullopt;
        // Takes exactly three places, with zeros for missing digits: ".5Z" gives 500, and
        // ".123456Z" gives 123 with the rest dropped, not rounded.
        for (qsizetype i = 20; i < 23; ++i)
            ms = ms * 10 + (i < size - 1 ? text[i].unicode() - u'0' : 0);
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, ms);
    // The form is right but the date or time is impossible, such as February 30 or hour 24. The
    // filled outer optional makes this the final answer, so the caller doesn't go on to the
    // expression.
    if (!date.isValid() || !time.isValid())
        return std::optional<QDateTime>();
    const QDateTime result(date, time, Qt::UTC);
    return result.isValid() ? std::optional<QDateTime>(result) : std::optional<QDateTime>();
}

} // namespace

std::optional<QDateTime> qvParseIsoUtc(const QString& text)
{
    if (auto common = commonIsoUtc(text))
        return *common;
    // Date, optional time parts, and a zone that may only follow a time (so a bare date with "Z" fails).
    static const QRegularExpression iso(QStringLiteral(
        "([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)T(\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
        " ?(?:([zZ])|([-+])(\\d\\d)(?::?(\\d\\d))?)"));
    // Separators, minutes and seconds may be left out: "20261201T10+02" is 10:00 at two hours
    // ahead, so 08:00 UTC.
    const auto m = qv::wholeMatchResult(iso, text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    const int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).left(3).leftJustified(3, u'0').toInt();
    const QTime time(hour, minute, second, ms);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime result(date, time, Qt::UTC);
    if (m.captured(8).isEmpty()) {
        const int sign = m.captured(9) == u"-" ? -1 : 1;
        const int offHours = m.captured(10).toInt();
        const int offMinutes = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
        if (offMinutes > 59)
            return std::nullopt;
        // A positive offset is ahead of UTC, so it is subtracted: 10:15+02:00 becomes 08:15, and
        // 10:15-03:30 becomes 13:45.
        result = result.addSecs(-sign * (offHours * 3600 + offMinutes * 60));
    }
    if (!result.isValid())
        return std::nullopt;
    return result;
}

// Also accepts "2026-12-01 10:15:00", completed to "2026-12-01T10:15:00Z": a time without a zone
// is taken as UTC. A number gives none, and so does a bare date, since the strict reader wants a
// time.
std::optional<QDateTime> qvActivityDate(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    QString s = qv::toQString(value).trimmed();
    if (s.isEmpty())
        return std::nullopt;
    // Only the first blank becomes "T". One before the offset, as in "2026-12-01 10:15:00 +02:00",
    // stays, and the strict expression accepts it.
    const auto blank = s.indexOf(u' ');
    if (blank >= 0)
        s[blank] = u'T';
    static const QRegularExpression zone(QStringLiteral("(Z|[+-]\\d{2}:?\\d{2})$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (!s.endsWith(u'Z', Qt::CaseInsensitive) && !zone.match(s).hasMatch())
        s += u'Z';
    return qvParseIsoUtc(s);
}

QString qvTextForm(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return qv::toQString(value);
    case Json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case Json::value_t::number_float: {
        const double d = value.get<double>();
        if (std::isnan(d))
            return QStringLiteral("NaN");
        if (std::isinf(d))
            return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
        char buffer[64];
        // Gives the shortest digits that read back as the same double. 5.0 comes out as "5" and
        // gets ".0" below, which keeps it distinct from the integer 5; "1e+20" is left as it is.
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
        QString out = QString::fromLatin1(buffer, r.ptr - buffer);
        if (!out.contains(u'.') && !out.contains(u'e'))
            out += QStringLiteral(".0");
        return out;
    }
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::null:
        return QStringLiteral("null");
    default:
        return QString::fromStdString(value.dump());
    }
}

namespace qv::models {
// The shared null lets callers pass the result straight to a reader without a check. Otherwise the
// reference points into the map, so it must not outlive it.
const Json& field(const Json& map, const char* key)
{
    static const Json null;
    if (!map.is_object())
        return null;
    // Straight over the members: the records of a long list read thousands of fields, and going through
    // the object's own iterators costs several times more.
    const std::string_view wanted(key);
    for (const auto& [name, value] : map.get_ref<const Json::object_t&>()) {
        if (name == wanted)
            return value;
    }
    return null;
}

std::optional<QString> optText(const Json& map, const char* key)
{
    const Json& v = field(map, key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string())
        throw QvTypeError(QString::fromLatin1(key));
    return qv::toQString(v);
}

// An empty text is a value and is kept; the fallback replaces only an absent or null one.
QString text(const Json& map, const char* key, const QString& fallback)
{
    return optText(map, key).value_or(fallback);
}

QString textOf(const Json& map, const char* key)
{
    const Json& value = field(map, key);
    return value.is_string() ? qv::toQString(value) : QString();
}

// The pointer leads into this DocMap's own list, so it must not outlive the DocMap.
const DocValue* DocMap::find(std::string_view key) const
{
    // Read thousands of times a reply: lengths first, and the last of a repeated key.
    for (std::size_t i = _members.size(); i-- > 0;) {
        const std::string_view name = _members[i].first;
        if (name.size() == key.size() && std::memcmp(name.data(), key.data(), key.size()) == 0)
            return &_members[i].second;
    }
    return nullptr;
}

// Returns a Json built anew on each call, not a reference as for the tree. An absent key gives
// null here too, so the readers above treat both sources alike.
Json field(const DocMap& map, const char* key)
{
    const DocValue* value = map.find(key);
    return value ? value->toJson() : Json();
}

std::optional<QString> optText(const DocMap& map, const char* key)
{
    const DocValue* value = map.find(key);
    if (!value || value->isNull())
        return std::nullopt;
    const auto text = value->text();
    if (!text)
        throw QvTypeError(QString::fromLatin1(key));
    return QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()));
}

QString text(const DocMap& map, const char* key, const QString& fallback)
{
    return optText(map, key).value_or(fallback);
}

// Elements that aren't maps are dropped without an error, so a map, a 3 and a map give two
// entries, and positions may differ from the source list.
std::vector<Json> mapList(const Json& value)
{
    std::vector<Json> out;
    if (value.is_array())
        for (const auto& e : value)
            if (e.is_object())
                out.push_back(e);
    return out;
}

Json mapOrEmpty(const Json& value)
{
    return value.is_object() ? value : Json::object();
}
} // namespace qv::models
