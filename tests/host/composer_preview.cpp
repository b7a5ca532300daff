// quorvane_composer_preview --out DIR
// Shows the host's clipboard and drop code reaching the composer the application uses: a stand-in server with
// the demo data runs in this process, its first member is signed in with the room "Atelier" open, and the
// conversation view's composer is wired as start-up wires it (the host's clipboard channel and its file drops,
// the field's context menu of the home). The host side answers over the in-memory engine as the host program
// does: its clipboard channel reads the display's own clipboard (run it under Xvfb with the xcb platform) and
// drops on the window go through its drop rules. It pastes an image (Ctrl+V), then text, then an image through
// the field's context menu, drops a file and a folder on the window and switches the start-up panel on,
// saving a PNG after each step. Test infrastructure, not part of the application.
#include "services/desktop/windows_file_drop_service.h"
#include "ui/conversations/composer/composer_model.h"
#include "ui/settings/windows_startup_setting_model.h"

#include "conversation_preview_kit.h"
#include "desktop_channels.h"
#include "linux_desktop.h"

#include "quorvane_engine/fake_engine.h"
#include "quorvane_engine/method_channel.h"
#include "quorvane_engine/plugin_registrar.h"
#include "support/drawn_item.h"

#include <QClipboard>
#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace engine = quorvane::engine;
namespace preview = qv::conversations::preview;
using namespace quorvane::host;

namespace {

// The conversation view with the composer the home gives it: the field's context menu pastes images first.
const char kPage[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Conversations
import Quorvane.Shell
Rectangle {
    color: QvTheme.palette.background
    ConversationView {
        objectName: "view"
        anchors.fill: parent
        composer: Component {
            Composer {
                id: composerRow
                ImagePasteMenu { field: composerRow.field; onPasteRequested: composerRow.pasteImage() }
            }
        }
    }
}
)";

// Drops on the window go through the host's drop rules and reach the application as "filesDropped".
class DropForwarder : public QObject {
public:
    explicit DropForwarder(engine::MethodChannel* fileDrop) : _fileDrop(fileDrop) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Drop)
            return false;
        auto* drop = static_cast<QDropEvent*>(event);
        std::vector<std::u16string> entries;
        for (const QUrl& url : drop->mimeData()->urls())
            entries.push_back(url.isLocalFile() && url.host().isEmpty() ? url.toLocalFile().toStdU16String()
                                                                        : std::u16string());
        const auto paths = FilterDroppedPaths(entries, false, [](const std::u16string& path) {
            return linux_host::InspectLocalPath(QString::fromStdU16String(path));
        });
        engine::EncodableList list;
        for (const std::string& path : paths)
            list.emplace_back(path);
        if (!list.empty())
            _fileDrop->invokeMethod("filesDropped", engine::EncodableValue(std::move(list)));
        drop->acceptProposedAction();
        return true;
    }

private:
    engine::MethodChannel* _fileDrop;
};

// The file names of the draft's images and documents, as the composer's chips show them.
QString draftNames(QObject* state)
{
    QStringList names;
    for (const char* list : {"draftImages", "draftAttachments"})
        for (const QVariant& entry : state->property(list).toList())
            names << entry.toMap().value(QStringLiteral("name")).toString();
    return names.join(QStringLiteral(", "));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"out", "Folder of the PNG files.", "dir"});
    parser.process(app);
    QDir out(parser.value("out"));
    out.mkpath(".");

    // The host's side: its channels on the in-memory engine, whose queue runs as the event loop turns.
    QvEngineProperties properties{};
    properties.struct_size = sizeof properties;
    QvEngineRef engineRef = QvEngineCreate(&properties);
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [engineRef] { QvFakeEngineRunPending(engineRef); });
    pump.start(5);
    engine::EngineMessenger application(QvEngineGetApplicationMessenger(engineRef));
    engine::PluginRegistrar host(QvEngineGetRegistrarForPlugin(engineRef, "QuorvaneRunner"));
    linux_host::QtClipboardImages clipboardImages;
    engine::MethodChannel clipboardChannel(host.messenger(), "quorvane/windows_clipboard");
    clipboardChannel.setMethodCallHandler([&](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> r) {
        answerClipboardCall(clipboardImages, call, *r);
    });
    engine::MethodChannel fileDrop(host.messenger(), "quorvane/file_drop");
    // Start with the system through the XDG autostart entry, in a folder of this run.
    QTemporaryDir autostartFolder;
    linux_host::AutostartEntry autostart(autostartFolder.path());
    engine::MethodChannel startupChannel(host.messenger(), "quorvane/windows_startup");
    startupChannel.setMethodCallHandler([&](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> r) {
        answerStartupCall(autostart, call, *r);
    });

    // The application's side, as start-up wires it: the composers read the host's clipboard and take its drops.
    WindowsStartupSettingModel::setDefaultMessenger(&application);
    WindowsFileDropService drops(&application);
    qv::conversations::ComposerModel::setDefaultPlatform(qv::conversations::ComposerPlatform::over(&application, &drops));

    int failures = 0;
    {
        preview::PreviewSession session(QStringLiteral("Atelier"));
        preview::Shots shots{out, QStringLiteral("composer")};
        session.draw(shots, QStringLiteral("midnight"), QSize(1000, 700), [&](QQuickWindow& window, QQuickItem& view) {
            QQuickItem* row = qv::test::drawnItem(&view, QStringLiteral("composer-row"));
            QQuickItem* field = qv::test::drawnItem(&view, QStringLiteral("message-composer"));
            QObject* state = row ? row->property("composerState").value<QObject*>() : nullptr;
            if (!field || !state) {
                std::fprintf(stderr, "no composer in the conversation view\n");
                ++shots.failures;
                return;
            }
            DropForwarder forwarder(&fileDrop);
            window.installEventFilter(&forwarder);
            window.requestActivate();
            preview::settle(300);
            // What a step should have left in the composer; a miss is printed and makes the run fail.
            const auto expect = [&](bool met, const char* what) {
                if (!met) {
                    std::fprintf(stderr, "not shown: %s\n", what);
                    ++shots.failures;
                }
            };
            shots.take(window, "01-field");

            // An image on the clipboard, pasted with Ctrl+V in the field.
            QImage image(320, 200, QImage::Format_ARGB32);
            image.fill(QColor("#4f46e5"));
            QPainter painter(&image);
            painter.setPen(Qt::white);
            painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("capture"));
            painter.end();
            QGuiApplication::clipboard()->setImage(image);
            preview::settle(300);
            field->forceActiveFocus();
            const auto pasteKey = [&] {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
                QCoreApplication::sendEvent(&window, &press);
                QCoreApplication::sendEvent(&window, &release);
            };
            pasteKey();
            preview::settle(1200);
            std::printf("attachments: %s\n", qPrintable(draftNames(state)));
            expect(state->property("draftImages").toList().size() == 1, "the pasted image among the attachments");
            shots.take(window, "02-pasted-image");

            // Text on the clipboard: the same key pastes it into the field.
            QGuiApplication::clipboard()->setText(QStringLiteral("Voici la capture d’hier"));
            preview::settle(300);
            pasteKey();
            preview::settle(800);
            std::printf("field: %s\n", qPrintable(field->property("text").toString()));
            expect(field->property("text").toString() == QStringLiteral("Voici la capture d’hier"), "the pasted text in the field");
            shots.take(window, "03-pasted-text");

            // The field's context menu (right click) over a selection, and its Paste with an image on the clipboard.
            QGuiApplication::clipboard()->setImage(image);
            preview::settle(300);
            QMetaObject::invokeMethod(field, "select", Q_ARG(int, 0), Q_ARG(int, 5));
            QTest::mouseClick(&window, Qt::RightButton, {}, field->mapToScene(QPointF(60, field->height() / 2)).toPoint());
            preview::settle(400);
            auto* popup = view.findChild<QObject*>(QStringLiteral("paste-menu"));
            expect(popup && popup->property("opened").toBool(), "the field's context menu open");
            shots.take(window, "04-paste-menu");
            // The menu's rows are made by a repeater: they are found through the visual tree.
            QQuickItem* paste = popup ? qv::test::drawnItem(popup->property("contentItem").value<QQuickItem*>(),
                                                             QStringLiteral("paste-menu-paste"))
                                      : nullptr;
            if (!paste) {
                std::fprintf(stderr, "no paste entry in the field's context menu\n");
                ++shots.failures;
            } else {
                QTest::mouseClick(&window, Qt::LeftButton, {}, paste->mapToScene(QPointF(20, paste->height() / 2)).toPoint());
            }
            preview::settle(1200);
            std::printf("attachments: %s\n", qPrintable(draftNames(state)));
            expect(state->property("draftImages").toList().size() == 2, "the image pasted through the menu among the attachments");
            shots.take(window, "05-menu-pasted-image");

            // A file and a folder dropped on the window: the file joins the attachments.
            QTemporaryDir files;
            QFile report(files.path() + QStringLiteral("/rapport-trimestre.pdf"));
            report.open(QIODevice::WriteOnly);
            report.write("%PDF-1.4\n");
            report.close();
            QDir().mkpath(files.path() + QStringLiteral("/dossier"));
            QMimeData dropped;
            dropped.setUrls({QUrl::fromLocalFile(report.fileName()), QUrl::fromLocalFile(files.path() + "/dossier")});
            QDropEvent drop(QPointF(500, 300), Qt::CopyAction, &dropped, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &drop);
            preview::settle(1200);
            std::printf("attachments: %s\n", qPrintable(draftNames(state)));
            const QVariantList documents = state->property("draftAttachments").toList();
            expect(documents.size() == 1 && documents[0].toMap().value(QStringLiteral("name")) == QStringLiteral("rapport-trimestre.pdf"),
                   "the dropped file, alone, among the attachments");
            shots.take(window, "06-dropped-file");

            // The start-up panel (the home opens it from its button "Démarrage Windows"): switched on, the
            // autostart entry appears.
            QQmlComponent sheetComponent(qmlEngine(&view), QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Settings/WindowsStartupSheet.qml")));
            std::unique_ptr<QObject> sheetObject(sheetComponent.create());
            auto* sheet = qobject_cast<QQuickItem*>(sheetObject.get());
            if (!sheet) {
                std::fprintf(stderr, "%s\n", qPrintable(sheetComponent.errorString()));
                ++shots.failures;
                return;
            }
            sheet->setParentItem(window.contentItem());
            sheet->setPosition(QPointF(270, 140));
            preview::settle(500);
            shots.take(window, "07-startup-panel");
            if (QQuickItem* toggle = qv::test::drawnItem(sheet, QStringLiteral("startup-switch")))
                QTest::mouseClick(&window, Qt::LeftButton, {}, toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint());
            preview::settle(500);
            shots.take(window, "08-startup-on");
            const QStringList entries = QDir(autostartFolder.path()).entryList(QDir::Files);
            std::printf("autostart entry: %s\n", entries.join(", ").toUtf8().constData());
            expect(!entries.isEmpty(), "the autostart entry written");
        }, kPage);
        preview::settle(200);
        failures = shots.failures;
    }
    qv::conversations::ComposerModel::setDefaultPlatform({});
    WindowsStartupSettingModel::setDefaultMessenger(nullptr);
    pump.stop();
    QvFakeEngineRunPending(engineRef);
    QvEngineDestroy(engineRef);
    return failures == 0 ? 0 : 1;
}
