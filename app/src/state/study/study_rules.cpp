/*
 * Turns loosely typed JSON into ids, texts and card lists, and decides what the study screens
 * accept. studyId, studyText and studyMaps do the lenient reading, and the card and progress rules
 * build on them. studyCards throws a StudyFormatError as soon as a limit is broken, while the
 * answer, token and address checks give a plain yes or no. Nothing is kept between calls except
 * the compiled patterns.
 */
#include "state/study/study_rules.h"

#include "core/strict_url.h"
#include "core/text_cut.h"
#include "core/whole_match.h"
#include "l10n/translation_key.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

namespace qv::study {

namespace {

// The limits are written out in these two texts, so a change to kStudyMaxCards, kStudyQuestionMax
// or kStudyAnswerMax needs a change here too.
const QString kStudyCardCount = QStringLiteral(QV_TR_KEY("Ajoutez entre 1 et 300 cartes."));
const QString kStudyCardText = QStringLiteral(
    QV_TR_KEY("Chaque carte doit avoir une question (1 000 caractères maximum) et une réponse (2 000 caractères maximum)."));

// Gives one text per element, even for null, so a text's index stays the index of its element;
// studyRemainingCards relies on that to match keys with card positions.
std::vector<QString> studyTexts(const Json& value)
{
    std::vector<QString> texts;
    if (value.is_array())
        for (const Json& item : value)
            texts.push_back(studyText(item));
    return texts;
}

} // namespace

// JSON integers are taken directly and strings are parsed: " -0x1F " gives -31. Other types,
// fractional numbers included, give 0, so a caller cannot tell an unreadable id from a real 0.
qint64 studyId(const Json& value)
{
    if (value.is_number_integer())
        return value.is_number_unsigned() ? static_cast<qint64>(value.get<quint64>()) : value.get<qint64>();
    if (!value.is_string())
        return 0;
    QString text = toQString(value).trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
        negative = text.startsWith(QLatin1Char('-'));
        text.remove(0, 1);
    }
    int base = 10;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text.remove(0, 2);
    }
    // Checked after the sign and prefix are gone, because toLongLong accepts a sign itself: "+-5"
    // leaves "-5", which the pattern refuses. A bare "0x" leaves no digits and is refused as well.
    static const QRegularExpression decimal = wholeRegex(QStringLiteral("[0-9]+"));
    static const QRegularExpression hexadecimal = wholeRegex(QStringLiteral("[0-9a-fA-F]+"));
    if (!wholeMatch(base == 10 ? decimal : hexadecimal, text))
        return 0;
    bool ok = false;
    // Digits that do not fit a qint64, such as 9223372036854775808, clear ok and give 0.
    const qint64 number = text.toLongLong(&ok, base);
    if (!ok)
        return 0;
    return negative ? -number : number;
}

std::vector<Json> studyMaps(const Json& value)
{
    std::vector<Json> maps;
    if (!value.is_array())
        return maps;
    for (const Json& item : value)
        if (item.is_object())
            maps.push_back(item);
    return maps;
}

QString studyText(const Json& value)
{
    // Strings must not reach dump, which would put them in quotes and escape them.
    if (value.is_string())
        return toQString(value);
    if (value.is_null())
        return QString();
    if (value.is_number_integer() || value.is_number_float() || value.is_boolean())
        return QString::fromStdString(value.dump());
    return QString::fromStdString(value.dump());
}

bool studyCanWrite(const QString& role)
{
    return role == QLatin1String("owner") || role == QLatin1String("write");
}

// An unknown role is labelled read-only, in line with studyCanWrite, which refuses it.
QString studyRoleLabel(const QString& role)
{
    if (role == QLatin1String("owner"))
        return QStringLiteral(QV_TR_KEY("Créateur"));
    if (role == QLatin1String("write"))
        return QStringLiteral(QV_TR_KEY("Lecture et écriture"));
    return QStringLiteral(QV_TR_KEY("Lecture seule"));
}

std::vector<Json> studyCards(const Json& value)
{
    // Only objects count towards the limit: 302 elements of which 2 are plain strings make 300
    // cards and pass. An empty list is refused.
    const std::vector<Json> maps = studyMaps(value);
    if (maps.empty() || maps.size() > static_cast<std::size_t>(kStudyMaxCards))
        throw StudyFormatError(kStudyCardCount);
    std::vector<Json> cards;
    cards.reserve(maps.size());
    for (const Json& card : maps) {
        // A missing field reads as null, then as an empty text, and is refused below; a number
        // such as 42 becomes "42". Calling value is possible because studyMaps kept objects only.
        const QString question = studyText(card.value("question", Json())).trimmed();
        const QString answer = studyText(card.value("answer", Json())).trimmed();
        // Limits count the characters the member sees (code points), as the editor's fields do.
        if (question.isEmpty() || answer.isEmpty() || codePointCount(question) > kStudyQuestionMax ||
            codePointCount(answer) > kStudyAnswerMax)
            throw StudyFormatError(kStudyCardText);
        // Rebuilt from the two trimmed texts, so other fields of the incoming card are dropped.
        Json checked = Json::object();
        checked["question"] = toStd(question);
        checked["answer"] = toStd(answer);
        cards.push_back(std::move(checked));
    }
    return cards;
}

// A run of white space is only remembered, and written as one blank when the next visible
// character comes: "  Le \t Chat " becomes "le chat".
QString studyAnswer(const QString& text)
{
    QString normalised;
    normalised.reserve(text.size());
    bool blank = false;
    for (const QChar c : text.trimmed()) {
        if (c.isSpace()) {
            blank = true;
            continue;
        }
        if (blank)
            normalised.append(QLatin1Char(' '));
        blank = false;
        normalised.append(c);
    }
    return normalised.toLower();
}

bool studyCheckAnswer(const QString& typed, const QString& expected)
{
    // Without this, a blank typed answer would equal a blank expected one and count as right.
    // Accents and punctuation still matter in the comparison below.
    if (expected.trimmed().isEmpty())
        return false;
    return studyAnswer(typed) == studyAnswer(expected);
}

bool studyPdfToken(const QString& token)
{
    static const QRegularExpression pattern = wholeRegex(QStringLiteral("[a-f0-9]{64}"));
    return wholeMatch(pattern, token);
}

bool studyPdfAddressAccepted(const QString& address, const QUrl& serverBase)
{
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid() || hasUserInfo(url) || url.hasFragment() || address.contains(QLatin1Char('#')))
        return false;
    // The leading group demands a whole path segment: "/app/api/study-media.php" matches,
    // "/myapi/study-media.php" does not. \z, unlike $, does not match before a final line break.
    static const QRegularExpression path(QStringLiteral("(^|/)api/study-media\\.php\\z"));
    if (!path.match(url.path()).hasMatch())
        return false;
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    if (items.size() != 1 || items.front().first != QLatin1String("token") || !studyPdfToken(items.front().second))
        return false;
    // An address without a scheme may still name a host, as "//host/api/study-media.php" does;
    // only one without a host is accepted as relative.
    if (url.scheme().isEmpty())
        return url.host().isEmpty();
    return sameOrigin(url, serverBase);
}

std::vector<int> studyRemainingCards(int cardCount, const Json& progress, bool includeKnown)
{
    std::vector<int> positions;
    const std::vector<QString> keys = progress.is_object() ? studyTexts(progress.value("card_keys", Json())) : std::vector<QString>();
    const std::vector<QString> known = progress.is_object() ? studyTexts(progress.value("known_keys", Json())) : std::vector<QString>();
    // Cards beyond the end of the keys are kept, since nothing can mark them as known. With 4
    // cards, keys a, b, c and b known, the positions are 0, 2 and 3.
    for (int i = 0; i < cardCount; ++i) {
        const bool keep = includeKnown || i >= static_cast<int>(keys.size()) ||
                          std::find(known.begin(), known.end(), keys[static_cast<std::size_t>(i)]) == known.end();
        if (keep)
            positions.push_back(i);
    }
    return positions;
}

} // namespace qv::study
