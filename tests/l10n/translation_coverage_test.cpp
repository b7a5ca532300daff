// Every French key that a built screen hands to translation must be in the tables for each language they
// cover: English, German and Italian in any table, Spanish, Portuguese, Dutch and Polish in the extended one.
#include "source_keys.h"

#include "l10n/translation_tables.h"

#include <QSet>
#include <gtest/gtest.h>

using qv::test::SourceKey;

namespace {

QStringList keysOf(const QList<SourceKey>& found)
{
    QStringList keys;
    for (const auto& k : found)
        keys << k.key;
    return keys;
}

} // namespace

TEST(SourceKeys, QmlCallsAndTextViews)
{
    struct Case
    {
        const char* name;
        const char* source;
        QStringList expected;
    };
    const Case cases[] = {
        {"tr call", R"(Button { text: QvTr.tr("Se connecter") })", {"Se connecter"}},
        {"both branches of a condition",
         R"(Button { text: busy ? "…" : QvTr.tr(register ? 'Créer mon compte' : "Se connecter") })",
         {"Créer mon compte", "Se connecter"}},
        {"only the first argument",
         R"(Text { text: QvTr.tr("Aperçu : {name}", { name: "Club" }) })", {"Aperçu : {name}"}},
        {"key mark", R"(AuthField { label: QvTr.key("Mot de passe") })", {"Mot de passe"}},
        {"language object", R"(Text { text: AppLanguage.tr("Fermer", {}) })", {"Fermer"}},
        {"escaped quote and unicode escape", R"(Text { text: QvTr.tr("Le \"mot\" d\u2019ordre") })",
         {"Le \"mot\" d’ordre"}},
        {"text view, condition over two lines",
         "QvText {\n  objectName: \"auth-heading\"\n  source: register\n     ? \"Créer un compte\"\n"
         "     : \"Bon retour sur Quorvane\"\n  color: \"#fff\"\n}",
         {"Créer un compte", "Bon retour sur Quorvane"}},
        {"text view on one line", R"(QvText { id: t; source: "Étude"; color: "red" })", {"Étude"}},
        {"only the text view's own source",
         "QvText {\n  source: \"Étude\"\n  Image { source: \"qrc:/icon.svg\" }\n  icon.source: \"x.svg\"\n}",
         {"Étude"}},
        {"a forwarded source is no key", R"(QvText { source: root.label })", {}},
        {"text field is not a text view", R"(QvTextField { placeholderText: "Nom" ; source: "x" })", {}},
        {"comments and templates", "// QvTr.tr(\"Ancien\")\n/* QvText { source: \"Vieux\" } */\n"
                                   "Text { text: `${QvTr.tr(n)}` }",
         {}},
        {"plain texts are shown as written", R"(Text { text: "Quoi de neuf ?" })", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keysOf(qv::test::qmlKeys(QString::fromUtf8(c.source))), c.expected) << c.name;
}

TEST(SourceKeys, CppMarksOnly)
{
    const char* source = R"cpp(
#define QV_TR_KEY(text) text
// QV_TR_KEY("Commentaire")
const char* raw = R"x(QV_TR_KEY("Brut"))x";
const char quote = '"';
constexpr Row rows[] = {{"midnight", QV_TR_KEY("Minuit"), 0xFF'0B'0D'12}};
QString a = QStringLiteral(QV_TR_KEY("Terminez l’appel ou fermez "
                                     "la fenêtre."));
QString b = QStringLiteral("Shown as written");
QString c = language.text(QStringLiteral(QV_TR_KEY(u"Deux caractères minimum.")));
)cpp";
    const auto keys = qv::test::cppKeys(QString::fromUtf8(source), QStringLiteral("f.cpp"));
    EXPECT_EQ(keysOf(keys),
              QStringList({"Minuit", "Terminez l’appel ou fermez la fenêtre.", "Deux caractères minimum."}));
    ASSERT_EQ(keys.size(), 3);
    EXPECT_EQ(keys[0].line, 6);
    EXPECT_EQ(keys[1].line, 7);
    EXPECT_EQ(keys[2].line, 10);
}

TEST(TranslationCoverage, EveryKeyTheClientTranslatesIsInEveryLanguage)
{
    int files = 0;
    const auto found = qv::test::treeKeys(QStringLiteral(QUORVANE_SOURCE_DIR),
                                          {"app", "paneweave", "paneweave_plugin", "host", "engine"}, &files);
    ASSERT_GT(files, 100) << "the source tree was not found at " << QUORVANE_SOURCE_DIR;
    bool fromQml = false;
    bool fromCpp = false;
    for (const auto& k : found) {
        fromQml = fromQml || k.file.endsWith(QStringLiteral(".qml"));
        fromCpp = fromCpp || k.file.endsWith(QStringLiteral(".cpp"));
    }
    EXPECT_TRUE(fromQml && fromCpp) << "the scan no longer finds the keys of the views or of the models";

    const auto& tables = QvTranslationTables::shared();
    const auto& extended = tables.table(QvTranslationTables::order().indexOf(QStringLiteral("extended")));
    QSet<QString> reported;
    for (const auto& k : found) {
        if (reported.contains(k.key))
            continue;
        QStringList missing;
        for (const char* code : {"en", "de", "it"})
            if (!tables.lookup(QString::fromLatin1(code), k.key))
                missing << QString::fromLatin1(code);
        for (const char* code : {"es", "pt", "nl", "pl"})
            if (!extended.value(QString::fromLatin1(code)).contains(k.key))
                missing << QString::fromLatin1(code);
        if (!missing.isEmpty()) {
            reported.insert(k.key);
            ADD_FAILURE() << qPrintable(k.file) << ":" << k.line << ": \"" << qPrintable(k.key)
                          << "\" has no translation in " << qPrintable(missing.join(u", "))
                          << " (app/src/l10n/catalogues)";
        }
    }
}
