#include "standin_server/kestrive_detector.h"

#include <QRegularExpression>

namespace qv::standin {

namespace {

// A run of digits with the usual separators. It counts as a telephone number when it starts like one
// (a "+" country prefix, a leading 0 or an area code in brackets), does not continue a number written
// before it, and holds 9 to 15 digits, so dates, amounts and version numbers do not.
bool hasPhoneNumber(const QString& text)
{
    static const QRegularExpression run(QStringLiteral(R"((?<![\w+])(?<!\d[\s.\-])(\+|\(0?\d|0)[\d\s().\-]{7,}\d)"),
                                        QRegularExpression::UseUnicodePropertiesOption);
    auto it = run.globalMatch(text);
    while (it.hasNext()) {
        const QString candidate = it.next().captured(0);
        int digits = 0;
        for (const QChar c : candidate)
            digits += c.isDigit() ? 1 : 0;
        if (digits >= 9 && digits <= 15)
            return true;
    }
    return false;
}

bool hasPostalAddress(const QString& text)
{
    static const QRegularExpression street(
        QStringLiteral(R"(\b\d{1,4}(\s?(bis|ter))?,?\s+(rue|avenue|av\.|boulevard|bd|chemin|impasse|allée|place|)"
                       R"(quai|route|cours|square|street|st\.|road|rd\.|lane|drive)\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return street.match(text).hasMatch();
}

bool hasEmailAddress(const QString& text)
{
    static const QRegularExpression email(QStringLiteral(R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,})"));
    return email.match(text).hasMatch();
}

} // namespace

QStringList detectPersonalData(const QString& text)
{
    QStringList kinds;
    if (hasPhoneNumber(text))
        kinds.append(QStringLiteral("phone"));
    if (hasPostalAddress(text))
        kinds.append(QStringLiteral("address"));
    if (hasEmailAddress(text))
        kinds.append(QStringLiteral("email"));
    return kinds;
}

} // namespace qv::standin
