// Draws the theme editors to PNG files:
//   quorvane_theme_screens [--out-dir DIR] [--prefix NAME]
// over a stand-in server started in this process with the demo data, signed in as its first member, with the
// application's folders in a temporary folder: the personal theme section, the editor on a base and with an
// invalid colour, the colour picker, and the profile theme section with and without a theme. One file per
// state, <prefix>-<state>.png; the paths are printed.
#include "conversation_preview_kit.h"
#include "ui/foundation/preview/preview_page.h"
#include "ui/settings/profile_theme_editor_model.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>

using qv::conversations::preview::itemsNamed;
using qv::conversations::preview::Shots;

int main(int argc, char** argv)
{
    // The personal theme is kept in the application's folder: a temporary one here.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    return qv::conversations::preview::runPreviewTool(argc, argv, QStringLiteral("theme"), QStringLiteral("Général"),
                                                      [](qv::conversations::preview::PreviewSession& session, Shots& shots) {
        qv::settings::ProfileThemeEditorModel::setDefaultController(&session.controller());
        const auto draw = [&](const char* state, const QByteArray& body, QSize size, std::function<void(QQuickItem*)> prepare = {}) {
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            qv::ui::PreviewPage page;
            page.qml = "import QtQuick\nimport Quorvane.Foundation\nimport Quorvane.Settings\n"
                       "Rectangle {\n color: QvTheme.palette.background\n" + body + "\n}\n";
            page.name = QString::fromLatin1(state);
            page.size = size;
            page.settleRounds = 12;
            page.roundPauseMs = 40;
            page.prepare = std::move(prepare);
            shots.failures += qv::ui::grabPreviewPage(
                engine, page, shots.out.filePath(QStringLiteral("%1-%2.png").arg(shots.prefix, QLatin1String(state))));
        };
        const auto named = [](QQuickItem* root, const char* name) {
            const auto found = itemsNamed(root, QLatin1String(name));
            return found.empty() ? nullptr : found.front();
        };
        const auto onIvory = [named](const char* method, QString argument, QString second = {}) {
            return [named, method, argument, second](QQuickItem* root) {
                QQuickItem* dialog = named(root, "_ThemeEditorDialog");
                QObject* editor = dialog ? dialog->property("editor").value<QObject*>() : nullptr;
                if (!editor)
                    return;
                QMetaObject::invokeMethod(editor, "setupPersonalFromService");
                QMetaObject::invokeMethod(editor, "chooseBase", Q_ARG(QString, QStringLiteral("ivory")));
                if (second.isEmpty())
                    QMetaObject::invokeMethod(editor, method, Q_ARG(QString, argument));
                else
                    QMetaObject::invokeMethod(editor, method, Q_ARG(QString, argument), Q_ARG(QString, second));
            };
        };

        draw("panel", "ThemeSettingsSection { anchors.centerIn: parent; kind: \"personal\" }", QSize(720, 420));
        draw("editor", "ThemeEditorDialog { anchors.centerIn: parent }", QSize(640, 900), onIvory("chooseBase", QStringLiteral("ivory")));
        draw("editor-invalid", "ThemeEditorDialog { anchors.centerIn: parent }", QSize(640, 900),
             onIvory("setColor", QStringLiteral("text"), QStringLiteral("#12")));
        draw("picker", "ThemeColorPickerDialog { anchors.centerIn: parent; title: \"Couleur d’accent\"; startColor: \"#466EE8\" }",
             QSize(420, 420));
        draw("profile-default", "ThemeSettingsSection { anchors.centerIn: parent; kind: \"profile\" }", QSize(720, 900));
        draw("profile-preset", "ThemeSettingsSection { anchors.centerIn: parent; kind: \"profile\" }", QSize(720, 900),
             [named](QQuickItem* root) {
                 QQuickItem* editor = named(root, "ProfileThemeEditor");
                 if (QObject* state = editor ? editor->property("editorState").value<QObject*>() : nullptr)
                     QMetaObject::invokeMethod(state, "choosePreset", Q_ARG(int, 3));
             });
    });
}
