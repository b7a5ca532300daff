// quorvane_composer_preview --out DIR
// Draws the home window's frame with its composer field, puts an image on the system clipboard, pastes it
// into the field (Ctrl+V), drops a file on the window and saves a PNG after each step. The clipboard is the
// display's own (run it under Xvfb with the xcb platform); the host's clipboard and drop code answer over
// the in-memory engine, as the host program does. Test infrastructure, not part of the application.
#include "services/desktop/windows_clipboard_service.h"
#include "services/desktop/windows_file_drop_service.h"
#include "ui/settings/windows_startup_setting_model.h"

#include "desktop_channels.h"
#include "linux_desktop.h"

#include "quorvane_engine/fake_engine.h"
#include "quorvane_engine/method_channel.h"
#include "quorvane_engine/plugin_registrar.h"
#include "support/drawn_item.h"

#include <QClipboard>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <QMimeData>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Quorvane_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_ShellPlugin)

namespace engine = quorvane::engine;
using namespace quorvane::host;

namespace {

// The part of the root view's model that the home frame reads.
class HomeModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString userName READ userName CONSTANT)
    Q_PROPERTY(QString homeError READ homeError CONSTANT)
    Q_PROPERTY(bool homeRefreshing READ homeRefreshing CONSTANT)
    Q_PROPERTY(QObject* composer READ composer CONSTANT)
public:
    explicit HomeModel(QObject* composer) : _composer(composer) {}
    QString userName() const { return QStringLiteral("camille"); }
    QString homeError() const { return {}; }
    bool homeRefreshing() const { return false; }
    QObject* composer() const { return _composer; }

private:
    QObject* _composer;
};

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
            entries.push_back(url.isLocalFile() ? url.toLocalFile().toStdU16String() : std::u16string());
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

void settle(QvEngineRef engineRef, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QvFakeEngineRunPending(engineRef);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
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

    QvEngineProperties properties{};
    properties.struct_size = sizeof properties;
    QvEngineRef engineRef = QvEngineCreate(&properties);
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
    WindowsStartupSettingModel::setDefaultMessenger(&application);

    WindowsClipboardService clipboard(&application);
    WindowsFileDropService drops(&application);
    HomeModel model(nullptr);

    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The room area of the home, where the composer's field sits until the conversation view comes.
    QQmlComponent component(&qml, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Shell/ConversationPlaceholder.qml")));
    std::unique_ptr<QObject> made(component.createWithInitialProperties({{"root", QVariant::fromValue<QObject*>(&model)}}));
    if (!made) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(900, 560);
    auto* root = qobject_cast<QQuickItem*>(made.get());
    root->setParentItem(window.contentItem());
    root->setSize(QSizeF(900, 560));
    DropForwarder forwarder(&fileDrop);
    window.installEventFilter(&forwarder);
    window.show();
    window.requestActivate();
    settle(engineRef, 500);

    int index = 0;
    auto shot = [&](const char* name) {
        const QString path = out.filePath(QStringLiteral("%1-%2.png").arg(++index, 2, 10, QChar('0')).arg(name));
        window.grabWindow().save(path);
        std::printf("%s\n", qPrintable(path));
        std::fflush(stdout);
    };
    shot("composer");

    // An image on the clipboard, pasted with Ctrl+V in the field.
    QImage image(320, 200, QImage::Format_ARGB32);
    image.fill(QColor("#4f46e5"));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("capture"));
    painter.end();
    QGuiApplication::clipboard()->setImage(image);
    settle(engineRef, 300);
    QQuickItem* field = root->findChild<QQuickItem*>(QStringLiteral("composer-field"));
    if (field)
        field->forceActiveFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    QCoreApplication::sendEvent(&window, &press);
    QCoreApplication::sendEvent(&window, &release);
    settle(engineRef, 800);
    shot("pasted-image");

    // Text on the clipboard: the same key pastes it into the field.
    QGuiApplication::clipboard()->setText(QStringLiteral("Voici la capture d’hier"));
    settle(engineRef, 300);
    QCoreApplication::sendEvent(&window, &press);
    QCoreApplication::sendEvent(&window, &release);
    settle(engineRef, 800);
    shot("pasted-text");

    // The field's context menu (right click), and its Paste with an image on the clipboard.
    auto rightClick = [&](QPointF at) { QTest::mouseClick(&window, Qt::RightButton, {}, at.toPoint()); };
    auto leftClick = [&](QPointF at) { QTest::mouseClick(&window, Qt::LeftButton, {}, at.toPoint()); };
    QGuiApplication::clipboard()->setImage(image);
    settle(engineRef, 300);
    if (field) {
        field->setProperty("cursorPosition", 0);
        QMetaObject::invokeMethod(field, "select", Q_ARG(int, 0), Q_ARG(int, 5));
        rightClick(field->mapToScene(QPointF(60, field->height() / 2)));
    }
    settle(engineRef, 400);
    shot("paste-menu");
    auto* popup = root->findChild<QObject*>(QStringLiteral("paste-menu"));
    // Items made by repeaters and loaders are found through the visual tree.
    if (QQuickItem* paste = popup ? qv::test::drawnItem(popup->property("contentItem").value<QQuickItem*>(), "paste-menu-paste") : nullptr)
        leftClick(paste->mapToScene(QPointF(20, paste->height() / 2)));
    settle(engineRef, 800);
    shot("menu-pasted-image");

    // A file and a folder dropped on the window: the file joins the attachments.
    QTemporaryDir files;
    QFile report(files.path() + QStringLiteral("/rapport-trimestre.pdf"));
    report.open(QIODevice::WriteOnly);
    report.write("%PDF-1.4");
    report.close();
    QDir().mkpath(files.path() + QStringLiteral("/dossier"));
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(report.fileName()), QUrl::fromLocalFile(files.path() + "/dossier")});
    QDropEvent drop(QPointF(450, 300), Qt::CopyAction, &dropped, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    settle(engineRef, 800);
    shot("dropped-file");

    // The start-up panel (its button is on the settings page): switched on, the autostart entry appears.
    QQmlComponent sheetComponent(&qml, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Settings/WindowsStartupSheet.qml")));
    std::unique_ptr<QObject> sheetObject(sheetComponent.create());
    if (auto* sheet = qobject_cast<QQuickItem*>(sheetObject.get())) {
        sheet->setParentItem(window.contentItem());
        sheet->setPosition(QPointF(220, 120));
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(sheetComponent.errorString()));
    }
    settle(engineRef, 500);
    shot("startup-panel");
    if (auto* toggle = qv::test::drawnItem(qobject_cast<QQuickItem*>(sheetObject.get()), QStringLiteral("startup-switch")))
        leftClick(toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)));
    settle(engineRef, 500);
    shot("startup-on");
    std::printf("autostart entry: %s\n", QDir(autostartFolder.path()).entryList(QDir::Files).join(", ").toUtf8().constData());

    settle(engineRef, 200);
    sheetObject.reset();
    made.reset();
    QvEngineDestroy(engineRef);
    return 0;
}

#include "composer_preview.moc"
