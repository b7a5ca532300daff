// The study rules: lenient ids, the card rules, answer checking, the class PDF's address and the cards a
// review session holds.
#include "state/study/study_rules.h"

#include <gtest/gtest.h>

namespace qv::study {
namespace {

TEST(StudyRules, IdsAreReadFromTheirTextForm)
{
    const std::pair<Json, qint64> cases[] = {
        {Json(5), 5},        {Json("12"), 12},   {Json(" +7 "), 7}, {Json("-3"), -3},  {Json("0x1F"), 31},
        {Json("abc"), 0},    {Json(3.5), 0},     {Json(), 0},       {Json(true), 0},   {Json("1e3"), 0},
    };
    for (const auto& [value, id] : cases)
        EXPECT_EQ(studyId(value), id) << value.dump();
}

TEST(StudyRules, CardsNeedOneTo300WithBothTextsInTheirLimits)
{
    const QString count = QStringLiteral("Ajoutez entre 1 et 300 cartes.");
    const QString text = QStringLiteral(
        "Chaque carte doit avoir une question (1 000 caractères maximum) et une réponse (2 000 caractères maximum).");
    const auto failure = [](const Json& value) {
        try {
            studyCards(value);
        } catch (const StudyFormatError& error) {
            return error.key();
        }
        return QString();
    };
    const Json card = {{"question", "Q"}, {"answer", "R"}};
    Json many = Json::array();
    for (int i = 0; i < 301; ++i)
        many.push_back(card);
    const std::string emoji = "😀";
    std::string thousand;
    for (int i = 0; i < 1000; ++i)
        thousand += emoji;
    const struct {
        Json value;
        QString message;
    } cases[] = {
        {Json::array(), count},
        {Json("cartes"), count},
        {Json::array({1, "x"}), count},
        {many, count},
        {Json::array({{{"question", "  "}, {"answer", "R"}}}), text},
        {Json::array({{{"question", "Q"}}}), text},
        {Json::array({{{"question", thousand + "!"}, {"answer", "R"}}}), text},
        // A thousand emoji are a thousand characters, as the editor's field counts them.
        {Json::array({{{"question", thousand}, {"answer", "R"}}}), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.value), c.message) << c.value.dump().substr(0, 60);
    many.erase(many.begin());
    EXPECT_EQ(studyCards(many).size(), 300u);
    const std::vector<Json> trimmed = studyCards(Json::array({{{"question", "  Deux  mots "}, {"answer", "\tR\n"}}, 7}));
    ASSERT_EQ(trimmed.size(), 1u);
    EXPECT_EQ(trimmed[0], (Json{{"question", "Deux  mots"}, {"answer", "R"}}));
}

TEST(StudyRules, AnswersIgnoreBlanksAndCaseButNotAccents)
{
    const struct {
        const char* typed;
        const char* expected;
        bool match;
    } cases[] = {
        {"  La   MITOCHONDRIE ", "la mitochondrie", true},
        {"la\u00A0mitochondrie", "La mitochondrie", true},
        {"ecole", "école", false},
        {"École", "école", true},
        {"", "   ", false},
        {"   ", " \t ", false},
        {"1789.", "1789", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(studyCheckAnswer(QString::fromUtf8(c.typed), QString::fromUtf8(c.expected)), c.match) << c.typed;
}

TEST(StudyRules, APdfAddressIsTheServersProtectedDownloadWithOneToken)
{
    const QUrl base(QStringLiteral("https://quorvane.example/"));
    const QString token = QString(64, QLatin1Char('a'));
    const struct {
        QString address;
        bool accepted;
    } cases[] = {
        {QStringLiteral("api/study-media.php?token=") + token, true},
        {QStringLiteral("/api/study-media.php?token=") + token, true},
        {QStringLiteral("https://quorvane.example/api/study-media.php?token=") + token, true},
        {QStringLiteral("https://quorvane.example:443/api/study-media.php?token=") + token, true},
        {QStringLiteral("https://other.example/api/study-media.php?token=") + token, false},
        {QStringLiteral("http://quorvane.example/api/study-media.php?token=") + token, false},
        {QStringLiteral("//other.example/api/study-media.php?token=") + token, false},
        {QStringLiteral("https://me:pw@quorvane.example/api/study-media.php?token=") + token, false},
        {QStringLiteral("api/study-media.php?token=") + token + QStringLiteral("&x=1"), false},
        {QStringLiteral("api/study-media.php?token=") + token + QStringLiteral("#page"), false},
        {QStringLiteral("api/study-media.php?token=") + token.toUpper(), false},
        {QStringLiteral("api/study-media.php?token=") + token.left(63), false},
        {QStringLiteral("api/other.php?token=") + token, false},
        {QStringLiteral("api/study-media.phpx?token=") + token, false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(studyPdfAddressAccepted(c.address, base), c.accepted) << qPrintable(c.address);
}

TEST(StudyRules, ASessionLeavesOutKnownCardsUnlessAskedAndKeepsCardsWithoutKey)
{
    const Json progress = {{"available", true}, {"card_keys", {"a", "b", "c"}}, {"known_keys", {"b", "z"}}};
    EXPECT_EQ(studyRemainingCards(4, progress, false), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(studyRemainingCards(4, progress, true), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(studyRemainingCards(2, Json::object(), false), (std::vector<int>{0, 1}));
}

} // namespace
} // namespace qv::study
