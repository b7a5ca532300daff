#pragma once
// The study area's pure rules: lenient reading of the server's data (ids, lists, texts), the roles, the
// card rules shared by the topic editor and card review, answer checking, the check of a class PDF's
// address and the cards a review session holds.
#include "core/json.h"

#include <QString>
#include <QUrl>

#include <stdexcept>
#include <vector>

namespace qv::study {

// A failure of the study screens' own checks: a French key, translated when shown.
class StudyFormatError : public std::runtime_error
{
public:
    explicit StudyFormatError(QString key) : std::runtime_error(key.toStdString()), _key(std::move(key)) {}
    const QString& key() const { return _key; }

private:
    QString _key;
};

// The number in the value's text form: surrounding blanks, a sign and a 0x hexadecimal form accepted;
// 0 when it is not an integer.
qint64 studyId(const Json& value);
// The objects of a list (anything but a list: none; elements that are not objects are dropped).
std::vector<Json> studyMaps(const Json& value);
// The value's text form (a text as it is, a number in digits, a boolean as written); empty for none.
QString studyText(const Json& value);
// The member may manage subjects and topics.
bool studyCanWrite(const QString& role);
// "Créateur", "Lecture et écriture" or "Lecture seule" (French keys).
QString studyRoleLabel(const QString& role);

inline constexpr int kStudyMaxCards = 300;
inline constexpr int kStudyQuestionMax = 1000;
inline constexpr int kStudyAnswerMax = 2000;
inline constexpr qint64 kStudyPdfMaxBytes = 20'971'520;

// The validated cards ({"question", "answer"} trimmed, in order) or a StudyFormatError.
std::vector<Json> studyCards(const Json& value);
// Trimmed, every run of white space one blank, lower case.
QString studyAnswer(const QString& text);
bool studyCheckAnswer(const QString& typed, const QString& expected);
// A stored document's token: 64 lower-case hexadecimal digits.
bool studyPdfToken(const QString& token);
// A class PDF's address: no user information nor fragment, the path "…api/study-media.php", exactly one
// query parameter "token" of 64 lower-case hexadecimal digits, and, when absolute, the server's origin.
bool studyPdfAddressAccepted(const QString& address, const QUrl& serverBase);

// The card positions a session holds: every one with known cards included, otherwise those without a key
// or whose key is not known.
std::vector<int> studyRemainingCards(int cardCount, const Json& progress, bool includeKnown);

} // namespace qv::study
