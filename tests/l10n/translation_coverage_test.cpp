// Every French key that a built screen hands to translation must be in the tables for each language they
// cover: English, German and Italian in any table, Spanish, Portuguese, Dutch and Polish in the extended one.
#include "source_keys.h"

#include "l10n/translation_tables.h"

#include <QFile>
#include <QRegularExpression>
#include <QPair>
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
        {"a plain literal is no key", R"(Text { text: "Quoi de neuf ?" })", {}},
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

TEST(SourceTexts, QmlLiteralsShownWithoutTranslation)
{
    struct Case
    {
        const char* name;
        const char* source;
        QStringList expected;
    };
    const Case cases[] = {
        {"text", R"(Text { text: "Quoi de neuf ?" })", {"Quoi de neuf ?"}},
        {"placeholder, tooltip, accessible name, title",
         "TextField { placeholderText: \"Rechercher un GIF…\" }\nButton { ToolTip.text: \"Image précédente\"; "
         "Accessible.name: \"Actions du message\" }\nDialog { title: \"Mes stickers\" }",
         {"Rechercher un GIF…", "Image précédente", "Actions du message", "Mes stickers"}},
        {"both branches and a composed text",
         R"(Button { text: busy ? "Envoi…" : "Envoyer la demande"; tip: "Options : " + name })",
         {"Envoi…", "Envoyer la demande", "Options : "}},
        {"labels in the model data of a list",
         R"(Repeater { model: [["edit", "Modifier le salon"], ["permissions", "Permissions"]] })",
         {"Modifier le salon", "Permissions"}},
        {"a label handed to a function", R"(onClicked: confirm.ask("Supprimer ce pack ?", () => {}))",
         {"Supprimer ce pack ?"}},
        {"translated texts and keys pass",
         R"(Text { text: QvTr.tr("Traduire ce message") } QvText { source: "Médiathèque" } F { label: QvTr.key("Nom") })",
         {}},
        {"texts kept as written pass", R"(Text { text: QvTr.asWritten("Quorvane") })", {}},
        {"code names pass",
         "Item { objectName: \"Liste des salons\"; font.family: \"Noto Sans\"; state: \"Ouvert\"\n"
         "  icon.source: \"qrc:/icons/Fermer la fenêtre.svg\"; color: \"#FFEF9A9A\"; kind: \"outlined\"\n"
         "  visible: section === \"Vue d’ensemble\"; property var m: ({\"Créer un salon\": 1})\n"
         "  Component.onCompleted: console.log(\"Prêt à démarrer\")\n"
         "  // Text { text: \"Ancien texte\" }\n}",
         {}},
        {"identifiers, figures and symbols pass", R"(Text { text: "public-room" } Text { text: "12 %" } Text { text: "GIF" })",
         {}},
        {"a label returned by a function",
         "function kindLabel(kind) {\n  if (kind === \"voice\")\n    return \"Salon vocal\"\n"
         "  return kind === \"text\" ? \"Salon textuel\" : \"Autre\"\n}",
         {"Salon vocal", "Salon textuel", "Autre"}},
        // The client ships no Qt translation files: qsTr() shows its French text as it is.
        {"qsTr is no translation", R"(Label { text: qsTr("Fermer la fenêtre") })", {"Fermer la fenêtre"}},
        {"the fixed words of a template",
         "Text { text: `${count} messages non lus` }\nText { text: `${QvTr.tr(\"Aperçu\")} · ${name}` }\n"
         "Image { source: `qrc:/icons/${name}.svg` }",
         {" messages non lus"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keysOf(qv::test::qmlTexts(QString::fromUtf8(c.source))), c.expected) << c.name;
}

TEST(SourceTexts, ViewModelLiteralsShownWithoutTranslation)
{
    const char* source = R"cpp(
QString Model::hint() const { return QStringLiteral("Écrire dans ") + name + QStringLiteral("…"); }
QString Model::title() const { return QStringLiteral("Options du serveur"); }
QString Model::label() const { return QStringLiteral(QV_TR_KEY("Réessayer")); }
QString Model::brand() const { return QStringLiteral(QV_AS_WRITTEN("Quorvane · Édition")); }
QString Model::hint() const { return QStringLiteral("Vous pouvez revenir dans Quorvane"); }
QString Model::banner() const { return QStringLiteral("Quorvane ") + version + QStringLiteral(" est disponible."); }
QString Model::found() const { return QStringLiteral("une adresse probable") + QStringLiteral(" et ") + other; }
QString Model::limit() const { return QStringLiteral("10 secondes et 2 Mo maximum par son."); }
const auto font = QStringLiteral("Noto Sans"); const auto language = QStringLiteral("de");
const auto separator = QStringLiteral(" · "); const auto english = QStringLiteral("Save the file");
void Model::fail() { qCWarning(lcUi) << "échec de l’envoi" << QStringLiteral("Réponse illisible du serveur"); }
const auto json = QStringLiteral("user_id");
const char* english = "Could not open the file";
static const QString accented = QStringLiteral("àáâäãåèéêëìíîïòóôöõùúûüÿç");
s.replace(QStringLiteral("œ"), QStringLiteral("oe"));
#include "ui/écran.h"
)cpp";
    EXPECT_EQ(keysOf(qv::test::cppTexts(QString::fromUtf8(source))),
              QStringList({"Écrire dans ", "Options du serveur", "Vous pouvez revenir dans Quorvane", " est disponible.",
                           "une adresse probable", " et ", "10 secondes et 2 Mo maximum par son."}));

    // Words only French texts hold find the plain words without an accent or a small French word; names of
    // the code made of the same words pass.
    const char* plain = R"cpp(
QString Model::fallbackName() const { return name.isEmpty() ? QStringLiteral("Membre") : name; }
QString Model::title() const { return QStringLiteral("Connexion interrompue"); }
QString Model::available() const { return QStringLiteral("Version disponible : ") + version; }
const auto slug = QStringLiteral("bienvenue"); const auto prefix = QStringLiteral("note-vocale-");
const auto english = QStringLiteral("Member"); const auto key = QStringLiteral("membre_id");
)cpp";
    const QSet<QString> frenchWords{"membre", "connexion", "interrompue", "disponible", "bienvenue", "vocale"};
    EXPECT_EQ(keysOf(qv::test::cppTexts(QString::fromUtf8(plain), {}, frenchWords)),
              QStringList({"Membre", "Connexion interrompue", "Version disponible : "}));
    EXPECT_EQ(keysOf(qv::test::cppTexts(QString::fromUtf8(plain))), QStringList());
}

// The words of the catalogues' French keys that no English text holds (four letters or more): a view-model
// literal made of plain words with one of them is French even without an accent or a small French word.
QSet<QString> frenchOnlyWords()
{
    const auto& tables = QvTranslationTables::shared();
    // Words end at any non-letter, accented letters included in the word: "colorés" is one French word, and
    // must not leave "color" behind as if French held it.
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}]+"));
    QSet<QString> french;
    QSet<QString> english;
    for (int i = 0; i < QvTranslationTables::order().size(); ++i) {
        const auto& table = tables.table(i).value(QStringLiteral("en"));
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            for (const QString& word : it.key().toLower().split(separators, Qt::SkipEmptyParts))
                if (word.size() >= 4)
                    french.insert(word);
            for (const QString& word : it.value().toLower().split(separators, Qt::SkipEmptyParts))
                english.insert(word);
        }
    }
    return french - english;
}

// The view-model literals not yet routed through translation, as "file<TAB>text" lines.
QSet<QPair<QString, QString>> untranslatedViewModelTexts()
{
    QSet<QPair<QString, QString>> known;
    QFile file(QStringLiteral(QUORVANE_SOURCE_DIR "/tests/l10n/untranslated_view_model_texts.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return known;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        QString text = line.mid(tab + 1);
        text.replace(QStringLiteral("\\n"), QStringLiteral("\n")).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        known.insert({line.left(tab), text});
    }
    return known;
}

TEST(TranslationCoverage, EveryTextOfTheViewsGoesThroughTranslation)
{
    int files = 0;
    const auto found = qv::test::treeTexts(QStringLiteral(QUORVANE_SOURCE_DIR),
                                           {"app", "paneweave", "paneweave_plugin", "host", "engine"}, &files,
                                           frenchOnlyWords());
    ASSERT_GT(files, 100) << "the source tree was not found at " << QUORVANE_SOURCE_DIR;
    const auto known = untranslatedViewModelTexts();
    QSet<QPair<QString, QString>> seen;
    for (const auto& k : found) {
        const QPair<QString, QString> entry{k.file, k.key};
        seen.insert(entry);
        if (!k.file.endsWith(u".qml") && !k.file.endsWith(u".js") && known.contains(entry))
            continue;
        ADD_FAILURE() << qPrintable(k.file) << ":" << k.line << ": \"" << qPrintable(k.key)
                      << "\" is shown untranslated: QvTr.tr(…) or QvText in QML, QV_TR_KEY(…) in a view-model "
                         "(translated by its view), QvTr.asWritten(…) / QV_AS_WRITTEN(…) for a text kept as written";
    }
    for (const auto& entry : known)
        if (!seen.contains(entry))
            ADD_FAILURE() << qPrintable(entry.first) << ": \"" << qPrintable(entry.second)
                          << "\" is no longer shown untranslated: remove its line from "
                             "tests/l10n/untranslated_view_model_texts.txt";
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
