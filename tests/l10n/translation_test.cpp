#include "core/fake_clock.h"
#include "core/json.h"
#include "l10n/app_language.h"
#include "l10n/translation_tables.h"
#include "support/temp_app_folder.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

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

// A lookup reads only the tables that can hold its language: none for French (the keys' language), only
// the language-keyed tables for the languages the catalogues do not cover. The first French page then
// parses no table at all.
TEST(Translation, LookupsReadOnlyTheTablesOfTheirLanguage)
{
    struct Case { const char* code; const char* key; const char* expected; std::vector<const char*> read; };
    const Case cases[] = {
        {"fr", "Langue de l’application", nullptr, {}},
        {"en", "Langue de l’application", "Application language", {"core"}},
        {"es", "Langue de l’application", "Idioma de la aplicación", {"study", "motion", "extended"}},
        {"pl", "Pas encore traduit", nullptr, {"study", "motion", "extended"}},
        {"de", "Pas encore traduit", nullptr, {"core", "study", "servers", "motion", "chat", "settings", "extended"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.key);
        const QvTranslationTables tables;
        const auto text = tables.lookup(QString::fromLatin1(c.code), QString::fromUtf8(c.key));
        if (c.expected)
            EXPECT_EQ(text, QString::fromUtf8(c.expected));
        else
            EXPECT_EQ(text, std::nullopt);
        QStringList read;
        for (int i = 0; i < QvTranslationTables::order().size(); ++i)
            if (tables.isRead(i))
                read << QvTranslationTables::order().at(i);
        QStringList expectedRead;
        for (const char* name : c.read)
            expectedRead << QString::fromLatin1(name);
        EXPECT_EQ(read, expectedRead);
    }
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
    // A brace opened again before it closes is text; so is one never closed, and a name is taken as written.
    EXPECT_EQ(t.in("fr", "{{a}} {a", {{"a", "x"}}), "{x} {a");
    EXPECT_EQ(t.in("fr", "{} { a }{a}", {{"", "e"}, {"a", "x"}}), "e { a }x");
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

namespace {
// The {name} placeholders of a text.
QSet<QString> placeholders(const QString& text)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{[A-Za-z_][A-Za-z0-9_]*\\}"));
    QSet<QString> found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured());
    return found;
}

// What a translation must keep of its French key, and the typography every table uses.
QString translationFault(const QString& key, const QString& text)
{
    if (key.trimmed().isEmpty() || text.trimmed().isEmpty())
        return QStringLiteral("empty");
    if (placeholders(text) != placeholders(key))
        return QStringLiteral("placeholders differ from the key");
    if (text.front().isSpace() != key.front().isSpace() || text.back().isSpace() != key.back().isSpace())
        return QStringLiteral("leading or trailing blank differs from the key");
    if (text.contains(u'\''))
        return QStringLiteral("straight apostrophe (write ’)");
    if (text.contains(QStringLiteral("...")))
        return QStringLiteral("three dots (write …)");
    return {};
}
} // namespace

TEST(Translation, TranslationFaultsAreFound)
{
    EXPECT_EQ(translationFault("Aperçu : {name}", "Preview: {name}"), "");
    EXPECT_NE(translationFault("Aperçu : {name}", "Preview: {nom}"), "");
    EXPECT_NE(translationFault("Aperçu : {name}", "Preview"), "");
    EXPECT_NE(translationFault("Langue de l’application", "Lingua dell'applicazione"), "");
    EXPECT_NE(translationFault("Fermeture…", "Closing..."), "");
    EXPECT_NE(translationFault("Kestrive a détecté ", "Kestrive found"), "");
    EXPECT_NE(translationFault("Annuler", " "), "");
}

// The data files as written: catalogue rows of exactly three texts (English, German, Italian), language
// tables only for the languages they cover, no key twice in one object (the loader would silently keep the
// last), and every text true to its key.
TEST(Translation, TableFilesFollowTheirFormat)
{
    const QStringList threeLanguages{"en", "de", "it"};
    const QStringList sevenLanguages{"en", "de", "it", "es", "pt", "nl", "pl"};
    ASSERT_EQ(QvTranslationTables::order().size(), 7);
    for (const QString& name : QvTranslationTables::order()) {
        SCOPED_TRACE(name.toStdString());
        QFile file(QStringLiteral(":/quorvane/l10n/") + name + QStringLiteral(".json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        std::vector<std::set<std::string>> objects;
        QStringList repeated;
        const auto noRepeat = [&](int, qv::Json::parse_event_t event, qv::Json& parsed) {
            if (event == qv::Json::parse_event_t::object_start)
                objects.emplace_back();
            else if (event == qv::Json::parse_event_t::object_end)
                objects.pop_back();
            else if (event == qv::Json::parse_event_t::key && !objects.back().insert(parsed.get<std::string>()).second)
                repeated << QString::fromStdString(parsed.get<std::string>());
            return true;
        };
        const auto document = qv::Json::parse(bytes.cbegin(), bytes.cend(), noRepeat);
        EXPECT_TRUE(repeated.isEmpty()) << "repeated keys: " << qPrintable(repeated.join(u" | "));
        ASSERT_TRUE(document.is_object());

        const bool catalogue = QvTranslationTables::isCatalogue(name);
        struct Entry { QString code, key, text; };
        std::vector<Entry> entries;
        for (const auto& [key, value] : document.items()) {
            const QString k = QString::fromStdString(key);
            if (catalogue) {
                const bool row = value.is_array() && value.size() == 3 &&
                                 std::all_of(value.begin(), value.end(), [](const auto& t) { return t.is_string(); });
                EXPECT_TRUE(row) << "row " << key << " is not [English, German, Italian]";
                for (int i = 0; row && i < 3; ++i)
                    entries.push_back({threeLanguages[i], k, qv::toQString(value[i])});
                continue;
            }
            const QStringList& allowed = name == u"extended" ? sevenLanguages : threeLanguages;
            EXPECT_TRUE(allowed.contains(k)) << "language " << key << " has no place in this table";
            ASSERT_TRUE(value.is_object());
            for (const auto& [french, text] : value.items()) {
                EXPECT_TRUE(text.is_string()) << key << " " << french;
                entries.push_back({k, QString::fromStdString(french), qv::toQString(text)});
            }
        }
        for (const auto& e : entries) {
            const QString fault = translationFault(e.key, e.text);
            EXPECT_TRUE(fault.isEmpty()) << qPrintable(e.code) << " \"" << qPrintable(e.key) << "\" → \""
                                         << qPrintable(e.text) << "\": " << qPrintable(fault);
        }
    }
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
