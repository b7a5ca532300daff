// The personal theme's editor and panel and the profile theme editor: bases and fields, the picker, import
// and export through scripted file dialogs, and the profile editor over the real controller.
#include "controller_fixture.h"

#include "file_picker.h"
#include "l10n/app_language.h"
#include "services/preferences/personal_theme_service.h"
#include "support/await_task.h"
#include "ui/foundation/qv_palette.h"
#include "ui/settings/personal_theme_settings_model.h"
#include "ui/settings/profile_theme_editor_model.h"
#include "ui/settings/theme_editor_model.h"
#include "support/drawn_item.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace qv::test {
namespace {

using namespace qv::settings;

// An editor's view drawn in an active window, to type into its colour inputs as a member does.
class TypedView
{
public:
    // `body` is QML text placed after the two imports, so a caller passes just the component to
    // draw, such as "ThemeEditorDialog {}". The constructor ends by waiting for the window to
    // become active, because an input can hold the active focus that typeOver() checks only in an
    // active window.
    explicit TypedView(const QByteArray& body)
    {
        // The path must be known before setData(), which resolves the Quorvane.Settings import.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvane.Settings\n" + body,
                          QUrl(QStringLiteral("qrc:/theme-editors-test/View.qml")));
        // create() returns null when the QML does not compile. The expectation then prints the QML
        // errors, and root() is null, so a test must assert root() before it uses the view.
        made.reset(component.create());
        EXPECT_TRUE(made) << qPrintable(component.errorString());
        window.resize(640, 1400);
        if (auto* item = qobject_cast<QQuickItem*>(made.get())) {
            item->setWidth(600);
            // This sets the visual parent only. Ownership stays with `made`.
            item->setParentItem(window.contentItem());
        }
        window.show();
        window.requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QQuickItem* root() const { return qobject_cast<QQuickItem*>(made.get()); }

    // Types `text` over the whole of the input `name`, one key at a time: the input must stay the same object and
    // keep the keyboard after every key. Returns the input's text at the end.
    QString typeOver(const QString& name, const QString& text)
    {
        // A QPointer turns null when the item is destroyed, which lets the loop notice a rebuilt
        // input instead of reading a dangling pointer.
        const QPointer<QQuickItem> input = drawnItem(root(), name);
        if (!input)
            return QStringLiteral("<no %1>").arg(name);
        input->forceActiveFocus();
        // With the old text selected, the first key replaces all of it and the later keys append.
        QMetaObject::invokeMethod(input, "selectAll");
        for (const QChar key : text) {
            QTest::keyClick(&window, key.toLatin1());
            QCoreApplication::processEvents();
            // processEvents() alone leaves deferred deletions pending here. Sending them now means
            // that an input given up through deleteLater() is really gone before the check below,
            // at the key that caused it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The input must still exist, still be the object found under its name, and still hold
            // the keyboard. A failure comes back as text naming the key, so the caller's
            // comparison shows where typing broke.
            if (!input || drawnItem(root(), name) != input.data() || !input->hasActiveFocus())
                return QStringLiteral("<input made again at %1>").arg(key);
        }
        return input->property("text").toString();
    }

    // Members are destroyed in reverse order: the window first, then the item, then the engine.
    // The item must go before the engine that created it.
    QQmlEngine engine;
    std::unique_ptr<QObject> made;
    QQuickWindow window;
};

QStringList themeFieldValues(const ThemeEditorModel& editor)
{
    QStringList values;
    for (const QVariant& field : editor.fields())
        values.append(field.toMap().value("value").toString());
    return values;
}

TEST(ThemeEditor, ABaseReplacesEveryFieldInUpperCaseAndEveryBuiltInBasePasses)
{
    ThemeEditorModel editor;
    // With no stored theme the personal editor starts from "midnight" under a default title.
    editor.setupPersonal(std::nullopt);
    EXPECT_EQ(editor.base(), "midnight");
    EXPECT_EQ(editor.title(), "Mon thème personnalisé");
    editor.setColor(QStringLiteral("text"), QStringLiteral("#123456"));
    editor.chooseBase(QStringLiteral("ivory"));
    EXPECT_EQ(editor.base(), "ivory");
    const QStringList ivory = themeFieldValues(editor);
    // The size is asserted because first() and last() below need a list that is not empty. The
    // accent is the last of the eight fields.
    ASSERT_EQ(ivory.size(), 8);
    EXPECT_EQ(ivory.first(), "#F4F6FA");
    EXPECT_EQ(ivory.last(), "#466EE8");
    for (const QString& value : ivory)
        EXPECT_EQ(value, value.toUpper());
    EXPECT_TRUE(editor.valid());

    ThemeEditorModel channel;
    // The same editor class also serves a shorter palette: set up with the channel colours it
    // shows five fields, and the loop below runs both forms through each built-in base.
    channel.setup(QStringLiteral("Thème de la liste des salons"), channelThemeColors(QvPalette::fromName(QStringLiteral("midnight"))),
                  QStringLiteral("midnight"), true);
    EXPECT_EQ(channel.fields().size(), 5);
    for (const QvPalette::Option& option : QvPalette::options()) {
        editor.chooseBase(option.key);
        channel.chooseBase(option.key);
        EXPECT_TRUE(editor.valid()) << option.key.toStdString() << editor.validationError().toStdString();
        EXPECT_TRUE(channel.valid()) << option.key.toStdString() << channel.validationError().toStdString();
    }
    // The loop ended on the last option, and after an unknown key the base is still that one.
    editor.chooseBase(QStringLiteral("no-such-base"));
    EXPECT_EQ(editor.base(), QvPalette::options().last().key);
}

TEST(ThemeEditor, FieldsFollowEachKeystrokeAndOnlyValidColoursApply)
{
    ThemeEditorModel editor;
    editor.setupPersonal(std::nullopt);
    // An unfinished colour stays in its field, marked invalid, and makes the whole editor invalid.
    // The accent is read through last() because it is the final field.
    editor.setColor(QStringLiteral("accent"), QStringLiteral("#12"));
    EXPECT_FALSE(editor.fields().last().toMap().value("valid").toBool());
    EXPECT_FALSE(editor.valid());
    EXPECT_FALSE(editor.validationError().isEmpty());

    // Choosing a base replaces the unfinished accent, so the error checked below can come only
    // from the contrast rule.
    editor.chooseBase(QStringLiteral("midnight"));
    const QString background = editor.fields().first().toMap().value("value").toString();
    // Text in the same colour as a background has a contrast of 1, far under the minimum of 4.5.
    // Both colours are well formed, so this shows that validity is more than syntax.
    editor.setColor(QStringLiteral("text"), background);
    EXPECT_EQ(editor.validationError(), "Le texte doit rester lisible sur tous les fonds (contraste 4,5 minimum).");
    EXPECT_FALSE(editor.valid());
}

// Typing a colour into the editor's field, key after key: the field stays and keeps the keyboard (each keystroke
// changes that field's value only), and the colour follows.
TEST(ThemeEditor, TypingAColourKeepsItsField)
{
    TypedView view("ThemeEditorDialog {}");
    ASSERT_TRUE(view.root());
    auto* editor = view.root()->property("editor").value<ThemeEditorModel*>();
    ASSERT_TRUE(editor);
    editor->chooseBase(QStringLiteral("ivory"));
    // Lets updates queued by the base change run before the spies are attached, so that they count
    // what typing does.
    QCoreApplication::processEvents();
    // In Fatal mode a model that breaks the item model's rules, for example in its row signals,
    // ends the run at once.
    QAbstractItemModelTester tester(editor->fieldRows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy reset(editor->fieldRows(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(editor->fieldRows(), &QAbstractItemModel::rowsRemoved);
    EXPECT_EQ(view.typeOver(QStringLiteral("theme-color-text-input"), QStringLiteral("#123456")), "#123456");
    EXPECT_EQ(editor->colorValues().value("text").toString(), "#123456");
    // A reset or a removed row would make the view build its delegates again, and the input being
    // typed into would lose the keyboard.
    EXPECT_EQ(reset.size() + removed.size(), 0);
}

TEST(ThemeEditor, ThePickerWorksInHueSaturationAndValue)
{
    // The red part 0x0a must keep its leading zero: without padding the text would have five
    // digits.
    EXPECT_EQ(themeHex(QColor(0x0a, 0xbc, 0xde)), "#0ABCDE");
    ThemeColorPickerModel picker;
    // Pure red is hue 0 with saturation and value at 1, so changing the hue alone to 120 gives
    // pure green.
    picker.start(QColor(QStringLiteral("#FF0000")));
    EXPECT_DOUBLE_EQ(picker.hue(), 0);
    EXPECT_DOUBLE_EQ(picker.saturation(), 1);
    EXPECT_DOUBLE_EQ(picker.value(), 1);
    picker.setHue(120);
    EXPECT_EQ(picker.upperHex(), "#00FF00");
    // The top end of the hue range is accepted and means the same colour as 0.
    picker.setHue(360);
    EXPECT_EQ(picker.upperHex(), "#FF0000");
    // Without saturation the hue no longer matters and the result is grey: 0.5 × 255 = 127.5,
    // rounded to 128, which is 80 in hexadecimal.
    picker.setValue(0.5);
    picker.setSaturation(0);
    EXPECT_EQ(picker.lowerHex(), "#808080");
    // The unreadable field's colour (0xFFAAB7FF) is where the picker starts.
    picker.start(QColor(0xAA, 0xB7, 0xFF));
    EXPECT_EQ(picker.upperHex(), "#AAB7FF");
}

// File dialogs answering what the test chose: one picked file, and saves recorded.
class ScriptedThemeFiles : public qv::files::FilePickerPlatform
{
public:
    QCoro::Task<std::optional<qv::files::PlatformFile>> pickFile(qv::files::PickOptions options) override
    {
        // Recorded before the answer is chosen, so that a test can check the options of a
        // cancelled dialog too. An empty `picked` stands for that cancellation.
        lastOptions = options;
        if (picked.isEmpty())
            co_return std::nullopt;
        co_return qv::files::PlatformFile::fromPath(picked);
    }
    QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, std::optional<QString> title,
                                                std::optional<QString> name) override
    {
        saved = bytes;
        savedTitle = title.value_or(QString());
        savedName = name.value_or(QString());
        // Nothing is written to disk: the bytes stay in `saved`, and the returned address only
        // tells the caller that the save was accepted.
        co_return QStringLiteral("file:///tmp/theme.json");
    }
    QString picked;
    qv::files::PickOptions lastOptions;
    QByteArray saved;
    QString savedTitle, savedName;
};

class PersonalThemePanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<ScriptedThemeFiles>();
        // The raw pointer is taken before ownership moves to the picker's global instance. It is
        // valid until TearDown() replaces that instance.
        files = owned.get();
        qv::files::FilePickerPlatform::setInstance(std::move(owned));
    }
    // The instance is shared by the whole process, so a plain picker goes back in; otherwise the
    // scripted one would answer in later tests.
    void TearDown() override { qv::files::FilePickerPlatform::setInstance(std::make_unique<qv::files::FilePickerPlatform>()); }

    // Writing under a name used before replaces the old content. The QFile closes when the
    // function returns, so the bytes are on disk before an import reads them.
    QString writeFile(const char* name, const QByteArray& bytes)
    {
        const QString path = temp.path() + QLatin1Char('/') + QLatin1String(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static QByteArray themeBytes()
    {
        // The text from dump() is a temporary that lives until the end of the statement, long
        // enough for the QByteArray to copy it.
        return QvCustomTheme(QStringLiteral("ivory"), personalThemeColors(QvPalette::fromName(QStringLiteral("ivory")))).toJson().dump().c_str();
    }

    // The declaration order matters: the folder is built from the path of `temp`, and the service
    // from the folder and the clock, so each must come after what it uses.
    FakeClock clock;
    TempAppFolder temp;
    prefs::FixedFolder folder{temp.path()};
    PersonalThemeService service{folder, clock};
    ScriptedThemeFiles* files = nullptr;
};

// A refused document's text is in the member's language: the theme documents refuse with French keys that
// the panel translates, its own refusals stay as it translated them.
TEST_F(PersonalThemePanelTest, RefusalsAreInTheInterfaceLanguage)
{
    AppLanguage language{[this]() -> QCoro::Task<QString> { co_return temp.path(); }, clock};
    AppLanguage::setQmlInstance(&language);
    // Declared after `language`, the guard runs before it is destroyed, so the global pointer does
    // not outlive the object, even when an assertion leaves the test early.
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    PersonalThemeSettingsModel panel(service);
    QSignalSpy notices(&panel, &PersonalThemeSettingsModel::notice);
    // The three documents fail for different reasons: an unsupported version, a palette with one
    // colour instead of the full set, and valid JSON that is not an object.
    const QString format = writeFile("v2.json", R"({"version": 2, "base": "ivory", "colors": {}})");
    const QString colors = writeFile("colors.json", R"({"version": 1, "base": "ivory", "colors": {"text": "#000000"}})");
    const QString list = writeFile("list.json", "[1]");
    const struct
    {
        const char* code;
        const char* format;
        const char* colors;
        const char* list;
    } cases[] = {{"en", "This personal theme format is not supported.", "The palette must contain only the expected colours.",
                  "Invalid JSON theme."},
                 {"de", "Dieses Format für persönliche Themen wird nicht unterstützt.",
                  "Die Palette darf nur die erwarteten Farben enthalten.", "Ungültiges JSON-Thema."},
                 {"fr", "Ce format de thème personnel n’est pas pris en charge.",
                  "La palette doit contenir uniquement les couleurs attendues.", "Thème JSON invalide."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The panel was made before the loop and is reused, so a refusal must be translated when
        // it is raised, not when the panel is built.
        awaitTask(language.setLanguage(QString::fromLatin1(c.code)));
        notices.clear();
        for (const QString& path : {format, colors, list}) {
            files->picked = path;
            awaitTask(panel.importTask());
        }
        ASSERT_EQ(notices.count(), 3);
        EXPECT_EQ(notices.at(0).at(0).toString(), QString::fromUtf8(c.format));
        EXPECT_EQ(notices.at(1).at(0).toString(), QString::fromUtf8(c.colors));
        EXPECT_EQ(notices.at(2).at(0).toString(), QString::fromUtf8(c.list));
    }
    // None of the nine refused imports, three files in three languages, may leave a theme behind.
    EXPECT_FALSE(service.hasTheme());
}

TEST_F(PersonalThemePanelTest, ImportsAreCappedCheckedAndSwitchTheThemeOn)
{
    PersonalThemeSettingsModel panel(service);
    QSignalSpy notices(&panel, &PersonalThemeSettingsModel::notice);
    EXPECT_FALSE(panel.hasTheme());
    EXPECT_FALSE(panel.switchOn());

    // Cancelled: nothing.
    awaitTask(panel.importTask());
    // Cancelling is not an error, so the member is told nothing.
    EXPECT_EQ(notices.count(), 0);
    EXPECT_EQ(files->lastOptions.dialogTitle.value_or(QString()), "Importer un thème Quorvane");
    ASSERT_TRUE(files->lastOptions.allowedExtensions);
    EXPECT_EQ(*files->lastOptions.allowedExtensions, std::vector<std::string>{"json"});

    struct Case {
        const char* name;
        QByteArray bytes;
        QString notice;
    };
    // The first case is padded to one byte over the cap: the theme's length plus (cap + 1 −
    // length). Trailing spaces keep the JSON valid, so only its size can be refused. In the third,
    // the byte E9 followed by a quote is not valid UTF-8, which gets its own message instead of
    // the JSON one.
    const std::vector<Case> refused{
        {"big.json", themeBytes() + QByteArray(kPersonalThemeFileCap + 1 - themeBytes().size(), ' '), "Un thème ne peut pas dépasser 16 Ko."},
        {"list.json", "[1, 2]", "Thème JSON invalide."},
        {"latin1.json", "{\"base\": \"\xe9\"}", "Ce fichier n’est pas un texte UTF-8 valide."},
        {"broken.json", "{\"version\": 1,", "Thème JSON invalide."},
    };
    for (const Case& c : refused) {
        files->picked = writeFile(c.name, c.bytes);
        notices.clear();
        awaitTask(panel.importTask());
        ASSERT_EQ(notices.count(), 1) << c.name;
        EXPECT_EQ(notices.at(0).at(0).toString(), c.notice) << c.name;
        EXPECT_FALSE(service.hasTheme()) << c.name;
    }

    // Exactly 16 KiB is read, stored and switched on.
    files->picked = writeFile("theme.json", themeBytes() + QByteArray(kPersonalThemeFileCap - themeBytes().size(), ' '));
    notices.clear();
    awaitTask(panel.importTask());
    // A successful import is silent: notices report refusals here.
    EXPECT_EQ(notices.count(), 0);
    ASSERT_TRUE(service.hasTheme());
    EXPECT_EQ(service.theme()->base(), "ivory");
    EXPECT_TRUE(panel.switchOn());

    // A valid import while switched off switches it on again.
    awaitTask(service.setEnabled(false));
    EXPECT_FALSE(panel.switchOn());
    // `picked` still names theme.json, so the same file is imported a second time.
    awaitTask(panel.importTask());
    EXPECT_TRUE(panel.switchOn());
}

TEST_F(PersonalThemePanelTest, ExportWritesTheThemeIndentedByTwoSpaces)
{
    PersonalThemeSettingsModel panel(service);
    awaitTask(panel.exportTask());
    EXPECT_TRUE(files->saved.isEmpty());   // no theme, nothing to export

    const QvCustomTheme theme(QStringLiteral("midnight"), personalThemeColors(QvPalette::fromName(QStringLiteral("midnight"))));
    awaitTask(service.setTheme(theme));
    awaitTask(panel.exportTask());
    EXPECT_EQ(files->savedName, "mon-theme-quorvane.json");
    EXPECT_EQ(files->savedTitle, "Exporter mon thème Quorvane");
    // The prefix fixes the key order as well as the indentation: keys sorted by name would put
    // "base" before "version".
    EXPECT_TRUE(files->saved.startsWith("{\n  \"version\": 1,\n  \"base\": \"midnight\",\n  \"colors\": {\n    \"background\": "));
    // The exported file must read back to the same colours, so that a member can import their own
    // export.
    EXPECT_EQ(QvCustomTheme::fromJson(parseJson(files->saved)).colors(), service.theme()->colors());
}

class ProfileThemeEditorTest : public ControllerFixture
{
protected:
    void SetUp() override { signIn(); }
    // Without a second argument the theme is JSON null, the answer for a member who has saved
    // none.
    static Json status(bool available, Json theme = nullptr) { return Json{{"available", available}, {"profile_theme", theme}}; }
    static Json theme(const char* primary, const char* secondary, const char* accent)
    {
        return Json{{"version", 1}, {"primary", primary}, {"secondary", secondary}, {"accent", accent}};
    }
    QStringList texts(const ProfileThemeEditorModel& editor)
    {
        QStringList list;
        for (const QVariant& input : editor.inputs())
            list.append(input.toMap().value("text").toString());
        return list;
    }
};

TEST_F(ProfileThemeEditorTest, WithoutAThemeTheFirstPresetFillsTheInputsAndSavingSendsNull)
{
    // The reply must be set before the editor is built, because construction itself sends the
    // status request.
    api->setDefault(QStringLiteral("profile_theme_status"), Reply::of(status(true)));
    ProfileThemeEditorModel editor(controller.get(), {});
    // Read before settle(), so these are the first preset's colours, shown while the server's
    // answer is still awaited.
    EXPECT_EQ(texts(editor), (QStringList{"#1c2030", "#34395b", "#aeb4ff"}));
    settle();
    const auto asked = std::find_if(api->calls().begin(), api->calls().end(), [](const auto& c) { return c.action == u"profile_theme_status"; });
    ASSERT_NE(asked, api->calls().end());
    // The request names the signed-in member. A missing field would read as null and fail the
    // comparison.
    EXPECT_EQ(asked->fields.value("expected_user_id", Json()), 7);
    EXPECT_EQ(editor.availableValue(), QVariant(true));
    EXPECT_TRUE(editor.enabled());
    EXPECT_FALSE(editor.hasPending());
    EXPECT_EQ(editor.note(), "Thème par défaut — enregistrez pour appliquer ce choix.");
    // The inputs borrow the first preset's colours, but no preset is selected, since the member
    // has chosen nothing.
    for (const QVariant& preset : editor.presets())
        EXPECT_FALSE(preset.toMap().value("selected").toBool());

    api->setDefault(QStringLiteral("set_profile_theme"), Reply::of(Json{{"profile_theme", nullptr}, {"user", userJson()}}));
    awaitTask(editor.saveTask());
    const auto saved = std::find_if(api->calls().begin(), api->calls().end(), [](const auto& c) { return c.action == u"set_profile_theme"; });
    ASSERT_NE(saved, api->calls().end());
    // at() throws when the field is absent, so this requires an explicit null: the default theme
    // is saved by sending null, not by leaving the field out.
    EXPECT_TRUE(saved->fields.at("profile_theme").is_null());
    EXPECT_EQ(editor.notice(), "Thème du profil enregistré.");
    EXPECT_FALSE(editor.saving());
}

TEST_F(ProfileThemeEditorTest, PresetsInputsAndCancelWorkOnTheDraft)
{
    api->setDefault(QStringLiteral("profile_theme_status"), Reply::of(status(true, theme("#102a24", "#376b57", "#9ce7b8"))));
    ProfileThemeEditorModel editor(controller.get(), {});
    settle();
    // The server sent colours and no preset name, so the selection comes from comparing the
    // colours with the presets.
    EXPECT_TRUE(editor.presets().at(2).toMap().value("selected").toBool());   // "Forêt"

    editor.choosePreset(1);   // "Ivoire"
    EXPECT_EQ(texts(editor).first(), "#fffaf0");
    // Cancelling returns to the theme the server holds, not to the first preset.
    editor.cancelChanges();
    EXPECT_EQ(texts(editor), (QStringList{"#102a24", "#376b57", "#9ce7b8"}));

    // An invalid input keeps the last valid draft and blocks the save.
    editor.setInput(QStringLiteral("accent"), QStringLiteral("#FFAA00"));
    ASSERT_TRUE(editor.pending());
    // The draft keeps colours in lower case whatever the member typed.
    EXPECT_EQ(editor.pending()->accent(), "#ffaa00");
    editor.setInput(QStringLiteral("primary"), QStringLiteral("#12"));
    EXPECT_FALSE(editor.valid());
    EXPECT_EQ(editor.pending()->primary(), "#102a24");
    // While the input is unreadable the picker starts from the first preset's primary, #1c2030,
    // and not from the draft's #102a24.
    EXPECT_EQ(editor.pickerStart(QStringLiteral("primary")), "#1c2030");
    editor.applyPicked(QStringLiteral("primary"), QStringLiteral("#AB12CD"));
    EXPECT_EQ(texts(editor).first(), "#ab12cd");
    EXPECT_TRUE(editor.valid());

    // A refused save leaves the draft and shows the server's message.
    api->setDefault(QStringLiteral("set_profile_theme"), Reply::fail(422, QStringLiteral("Thème refusé.")));
    awaitTask(editor.saveTask());
    EXPECT_EQ(editor.error(), "Thème refusé.");
    EXPECT_EQ(editor.pending()->primary(), "#ab12cd");
    // Resetting drops the draft altogether, which is the state that a save sends as null.
    editor.resetTheme();
    EXPECT_FALSE(editor.hasPending());
}

// The profile editor's inputs and presets are kept across a change: a keystroke changes that input's text, a
// preset chosen the inputs' texts and the selection of the presets it concerns; typing into the drawn editor keeps
// the input and its keyboard.
TEST_F(ProfileThemeEditorTest, TypingAndPresetsKeepTheRows)
{
    api->setDefault(QStringLiteral("profile_theme_status"), Reply::of(status(true, theme("#102a24", "#376b57", "#9ce7b8"))));
    // An editor created from QML gets no constructor arguments and takes this controller, so it
    // must be set before the view is made. The guard below is declared before the view and so runs
    // after the view is destroyed.
    ProfileThemeEditorModel::setDefaultController(controller.get());
    const auto unbind = qScopeGuard([] { ProfileThemeEditorModel::setDefaultController(nullptr); });
    TypedView view("ProfileThemeEditor {}");
    ASSERT_TRUE(view.root());
    auto* editor = view.root()->property("editorState").value<ProfileThemeEditorModel*>();
    ASSERT_TRUE(editor);
    settle();
    // A disabled editor ignores changes, so the signals checked below would not come.
    ASSERT_TRUE(editor->enabled());
    QAbstractItemModelTester inputsTester(editor->inputRows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester presetsTester(editor->presetRows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int inputText = editor->inputRows()->role("inputText");
    const int inputValid = editor->inputRows()->role("inputValid");
    const int selected = editor->presetRows()->role("selected");
    using Told = std::vector<std::pair<int, QList<int>>>;
    // Reduces each dataChanged signal to its first row and its roles. The roles are sorted because
    // their order within a signal carries no meaning.
    const auto told = [](const QSignalSpy& spy) {
        Told all;
        for (const QList<QVariant>& signal : spy) {
            QList<int> roles = signal.at(2).value<QList<int>>();
            std::sort(roles.begin(), roles.end());
            all.emplace_back(signal.at(0).value<QModelIndex>().row(), roles);
        }
        return all;
    };
    QSignalSpy inputs(editor->inputRows(), &QAbstractItemModel::dataChanged);
    QSignalSpy presets(editor->presetRows(), &QAbstractItemModel::dataChanged);
    QSignalSpy inputsReset(editor->inputRows(), &QAbstractItemModel::modelReset);
    QSignalSpy inputsRemoved(editor->inputRows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy presetsRemoved(editor->presetRows(), &QAbstractItemModel::rowsRemoved);

    // "Forêt" is the saved theme; choosing "Ivoire" changes the three inputs and moves the selection.
    editor->choosePreset(1);
    // The validity role is absent because all three inputs held whole colours before and after.
    EXPECT_EQ(told(inputs), (Told{{0, {inputText}}, {1, {inputText}}, {2, {inputText}}}));
    // Row 1 gains the selection and row 2 loses it; the other presets stay silent.
    EXPECT_EQ(told(presets), (Told{{1, {selected}}, {2, {selected}}}));
    inputs.clear();
    presets.clear();
    // Typing the accent: that input alone, each key; the draft is a theme only once the colour is whole, and then
    // matches no preset.
    EXPECT_EQ(view.typeOver(QStringLiteral("profile-theme-accent"), QStringLiteral("#ffaa00")), "#ffaa00");
    EXPECT_EQ(editor->pending()->accent(), "#ffaa00");
    const Told typed = told(inputs);
    ASSERT_FALSE(typed.empty());
    EXPECT_TRUE(std::all_of(typed.begin(), typed.end(), [](const auto& change) { return change.first == 2; }));
    // Some keys change the validity along with the text, as when the first "#" replaces a whole
    // colour. The expected roles must be listed in ascending order to match the sorted ones.
    EXPECT_NE(std::find(typed.begin(), typed.end(), std::pair<int, QList<int>>{2, {inputText, inputValid}}), typed.end());
    // Just one signal for the whole typing: an unfinished colour leaves the draft as it was, so
    // "Ivoire" stays selected until a whole colour makes the draft differ from it.
    EXPECT_EQ(told(presets), (Told{{1, {selected}}}));
    EXPECT_EQ(inputsReset.size() + inputsRemoved.size() + presetsRemoved.size(), 0);
}

TEST_F(ProfileThemeEditorTest, AServerWithoutSupportOrAnotherAccountDisablesEverything)
{
    api->setDefault(QStringLiteral("profile_theme_status"), Reply::of(status(false)));
    // Each case builds a new editor after changing the default reply, since the status is
    // requested at construction.
    ProfileThemeEditorModel unsupported(controller.get(), {});
    settle();
    EXPECT_TRUE(unsupported.showUnavailable());
    EXPECT_FALSE(unsupported.enabled());
    unsupported.choosePreset(1);
    EXPECT_FALSE(unsupported.hasPending());

    api->setDefault(QStringLiteral("profile_theme_status"), Reply::fail(500, QStringLiteral("Serveur en panne.")));
    ProfileThemeEditorModel failing(controller.get(), {});
    settle();
    EXPECT_EQ(failing.error(), "Serveur en panne.");
    // A failed request is kept apart from a server without support: it offers a retry and does not
    // claim that themes are unavailable.
    EXPECT_TRUE(failing.showRetry());
    EXPECT_FALSE(failing.showUnavailable());

    api->setDefault(QStringLiteral("profile_theme_status"), Reply::of(status(true)));
    ProfileThemeEditorModel editor(controller.get(), {});
    settle();
    ASSERT_TRUE(editor.enabled());
    // Signing out closes an editor that is already open, so a draft begun for one account cannot
    // go on under another.
    start(controller->logout());
    EXPECT_TRUE(editor.closed());
    EXPECT_FALSE(editor.enabled());
    EXPECT_EQ(editor.error(), "Le compte actif a changé. Rouvrez les paramètres du profil.");
    EXPECT_EQ(editor.previewName(), "Membre");
    editor.setInput(QStringLiteral("accent"), QStringLiteral("#000000"));
    // The change was ignored: the accent is still the first preset's #aeb4ff.
    EXPECT_EQ(texts(editor).last(), "#aeb4ff");
}

} // namespace
} // namespace qv::test
