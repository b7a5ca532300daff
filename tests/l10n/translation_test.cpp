#include "core/fake_clock.h"
#include "l10n/app_language.h"
#include "l10n/translation_tables.h"
#include "support/temp_app_folder.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {
QCoro::Task<void> settle(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (...) {
    }
}

// A language object in a private folder, switched language by language.
struct Translator
{
    qv::test::TempAppFolder folder;
    qv::FakeClock clock;
    AppLanguage language{[this]() -> QCoro::Task<QString> { co_return folder.path(); }, clock};
    QString in(const QString& code, const QString& key, const QVariantMap& params = {})
    {
        QCoro::waitFor(settle(language.setLanguage(code)));
        return language.text(key, params);
    }
};
} // namespace

TEST(Translation, LookupOrderAndFallbacks)
{
    Translator t;
    struct Case { const char* code; const char* key; const char* expected; };
    const Case cases[] = {
        {"fr", "Étude", "Étude"},
        {"en", "Langue de l’application", "Application language"},
        {"de", "Tout marquer comme lu", "Alle als gelesen markieren"},
        {"it", "Visible pendant 24 heures.", "Visibile per 24 ore."},
        {"de", "Serveurs", "Server"},
        {"it", "Motif du signalement", "Motivo della segnalazione"},
        {"de", "Étude", "Lernen"},
        {"en", "Suivre l’appareil", "Follow device settings"},
        {"pl", "Aperçu : {name}", "Podgląd: {name}"},
        // The study table is searched before the servers catalogue.
        {"en", "Créer une invitation", "Create an invitation"},
        // Spanish, Portuguese, Dutch and Polish live only in the extended table.
        {"es", "Langue de l’application", "Idioma de la aplicación"},
        {"pt", "Langue de l’application", "Idioma da aplicação"},
        {"nl", "Langue de l’application", "Taal van de app"},
        {"pl", "Langue de l’application", "Język aplikacji"},
        {"es", "Pas encore traduit", "Pas encore traduit"},
        {"en", "Spoiler", "Spoiler"},
        {"en", "Programmer le message", "Programmer le message"},
        {"nl", "Programmer le message", "Bericht inplannen"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.in(c.code, QString::fromUtf8(c.key)), QString::fromUtf8(c.expected)) << c.code << " " << c.key;
}

TEST(Translation, PlaceholdersAreFilledInOnePass)
{
    Translator t;
    EXPECT_EQ(t.in("fr", "Aperçu : {name}", {{"name", "Club"}}), "Aperçu : Club");
    EXPECT_EQ(t.in("en", "Aperçu : {name}", {{"name", "Club"}}), "Preview: Club");
    EXPECT_EQ(t.in("fr", "{a}{b} {c}", {{"a", QVariant()}, {"b", 5}, {"d", "x"}}), "5 {c}");
    EXPECT_EQ(t.in("fr", "{n} et {b}", {{"n", 2.5}, {"b", true}}), "2.5 et true");
    // A value holding another placeholder is not filled again.
    EXPECT_EQ(t.in("fr", "{a} / {b}", {{"a", "{b}"}, {"b", "x"}}), "{b} / x");
}

TEST(Translation, EveryTranslatedKeyExistsInEveryLanguage)
{
    const auto& tables = QvTranslationTables::shared();
    QSet<QString> known;
    for (int i = 0; i < 7; ++i) {
        for (const char* code : {"en", "de", "it"})
            for (auto it = tables.table(i).value(code).cbegin(); it != tables.table(i).value(code).cend(); ++it)
                known.insert(it.key());
        EXPECT_FALSE(tables.table(i).isEmpty()) << qPrintable(QvTranslationTables::order().at(i));
    }
    const auto& extended = tables.table(6);
    for (const char* code : {"es", "pt", "nl", "pl"})
        for (const auto& key : known)
            EXPECT_TRUE(extended.value(code).contains(key)) << code << " lacks " << qPrintable(key);
    for (int i = 0; i < 7; ++i)
        for (const char* code : {"en", "de", "it", "es", "pt", "nl", "pl"})
            for (const auto& text : tables.table(i).value(code))
                EXPECT_FALSE(text.trimmed().isEmpty()) << code;
}

TEST(Translation, LanguagesAndLocales)
{
    Translator t;
    const auto& languages = AppLanguage::supportedLanguages();
    ASSERT_EQ(languages.size(), 8u);
    QStringList codes;
    for (const auto& l : languages)
        codes << l.code;
    EXPECT_EQ(codes, QStringList({"fr", "en", "de", "it", "es", "pt", "nl", "pl"}));
    EXPECT_EQ(t.language.locale().name(), "fr_CH");
    t.in("en", "x");
    EXPECT_EQ(t.language.locale().name(), "en_GB");
    t.in("pt", "x");
    EXPECT_EQ(t.language.locale().name(), "pt_PT");
}
