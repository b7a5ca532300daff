// Renders named views of the interface to PNG files so that a person can look at what a change draws.
//   quorvane_screenshot --view sample-dialog --palette ivory --size 1000x800 --scale 1.25 --out x.png
//   quorvane_screenshot --qml path/to/Page.qml --out page.png   (any page, inside the window root)
#include "core/clock.h"
#include "services/preferences/app_motion_service.h"
#include "services/preferences/interface_scale_service.h"
#include "services/preferences/streamer_mode_service.h"
#include "ui/foundation/app_motion_scope.h"
#include "ui/foundation/qv_foundation.h"
#include "ui/foundation/qv_navigator.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// One row of the catalogue: name is compared exactly with --view, page and dialog are QML URLs
// loaded later, and about is the text that --list prints.
struct NamedView {
    const char* name;
    const char* page;
    const char* dialog; // opened over the page, or none
    const char* about;
};

// Names have to stay unique, because the lookup in main scans the whole table and a later row with
// the same name would win.
constexpr NamedView kViews[] = {
    {"sample-page", "qrc:/quorvane-screenshot/SamplePage.qml", nullptr, "the control kit on a page"},
    {"sample-dialog", "qrc:/quorvane-screenshot/SamplePage.qml", "qrc:/quorvane-screenshot/SampleDialog.qml",
     "a confirmation dialog over the sample page"},
};

int fail(const QString& message)
{
    // Errors go to stderr, so stdout carries just the path of a written picture or the --list
    // table.
    std::fprintf(stderr, "screenshot: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QGuiApplication is constructed, so the default has to be
    // in the environment before that. A value set by the caller is kept, which --grab-screen needs
    // to reach a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"view", "Named view to draw.", "name"});
    parser.addOption({"qml", "A QML page file to draw instead of a named view.", "file"});
    parser.addOption({"palette", "Built-in palette key.", "key", "midnight"});
    parser.addOption({"size", "Window size in pixels.", "WxH", "1000x800"});
    parser.addOption({"scale", "Chosen interface scale (0.9, 1.0, 1.1, 1.25).", "scale", "1.0"});
    parser.addOption({"streamer", "Draw with streamer mode on."});
    parser.addOption({"out", "PNG file to write.", "file", "screenshot.png"});
    parser.addOption({"list", "List the named views."});
    parser.addOption({"grab-screen", "Grab the whole screen of the current display (a running client under Xvfb)."});
    // Prints help or an option error and exits by itself, so the code below runs only with options
    // that parsed.
    parser.process(app);

    if (parser.isSet("grab-screen")) {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
        // A null pixmap stands for both a missing screen and a failed grab, and the test comes
        // first so that nothing empty is saved.
        if (shot.isNull() || !shot.save(parser.value("out")))
            return fail(QStringLiteral("cannot grab the display into %1").arg(parser.value("out")));
        std::printf("%s\n", qPrintable(parser.value("out")));
        return 0;
    }

    if (parser.isSet("list")) {
        for (const auto& view : kViews)
            std::printf("%-16s %s\n", view.name, view.about);
        return 0;
    }

    QString pageUrl;
    QString dialogUrl;
    // --qml wins when --view is given too, and dialogUrl then stays empty, so no dialog is opened
    // over the page.
    if (parser.isSet("qml")) {
        pageUrl = QUrl::fromLocalFile(parser.value("qml")).toString();
    } else {
        const QString name = parser.value("view");
        for (const auto& view : kViews)
            if (name == QLatin1String(view.name)) {
                pageUrl = QString::fromLatin1(view.page);
                dialogUrl = view.dialog ? QString::fromLatin1(view.dialog) : QString();
            }
        // Without --view the name is empty and matches no row, so a call that names neither a view
        // nor a file ends here as well.
        if (pageUrl.isEmpty())
            return fail(QStringLiteral("unknown view \"%1\" (see --list)").arg(name));
    }
    const QStringList size = parser.value("size").split('x');
    // toInt gives 0 for text that is not a number, so "0x800" and "ax800" fail the same test,
    // while "1000" and "1000x800x2" fail on the number of parts.
    if (size.size() != 2 || size[0].toInt() <= 0 || size[1].toInt() <= 0)
        return fail(QStringLiteral("bad --size"));

    // Preferences live in a throw-away folder: drawing never touches the member's files. Motion is off so
    // that dialogs are drawn at rest.
    QTemporaryDir folderDir;
    // The temporary folder is declared before the services that use it, so it is destroyed, and
    // its directory removed, after them.
    qv::prefs::FixedFolder folder(folderDir.path());
    AppMotionService motion(folder, qv::Clock::system());
    InterfaceScaleService scale(folder, qv::Clock::system());
    StreamerModeService streamer(folder, qv::Clock::system());
    FixedAnimationSetting system(true);
    // waitFor runs an event loop until the task has finished, so the preference is settled before
    // any QML is created.
    QCoro::waitFor(motion.setPreference(AppMotionPreference::off));
    try {
        // Text that is not a number reaches setScale as 0.0; an exception from the service ends
        // the run with status 1.
        QCoro::waitFor(scale.setScale(parser.value("scale").toDouble()));
    } catch (const std::exception&) {
        return fail(QStringLiteral("bad --scale"));
    }
    if (parser.isSet("streamer"))
        QCoro::waitFor(streamer.update({.enabled = true}));
    // The shared scopes get their sources before the root is created, so the items are built with
    // the chosen motion, scale and streamer state.
    AppMotionScope::instance().setSources(motion, system);
    QvInterfaceScale::instance().setService(scale);
    QvStreamerMode::instance().setService(streamer);

    // Locals are destroyed in reverse order, so the engine outlives the components and the window
    // declared after it.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent pageComponent(&engine, QUrl(pageUrl));
    if (pageComponent.isError())
        return fail(pageComponent.errorString());
    QQmlComponent rootComponent(&engine);
    // The source is inline, so the URL given with it only serves to resolve relative paths and to
    // name the component in errors.
    rootComponent.setData("import QtQuick\nimport Quorvane.Foundation\nQvWindowRoot {}",
                          QUrl(QStringLiteral("qrc:/quorvane-screenshot/Root.qml")));
    QQuickWindow window;
    window.resize(size[0].toInt(), size[1].toInt());
    // These values are set before creation completes, so the root starts with its palette, page
    // and size instead of changing to them afterwards.
    const QVariantMap initial{
        {QStringLiteral("targetPalette"), QVariant::fromValue(QvPalette::fromName(parser.value("palette")))},
        {QStringLiteral("initialPage"), QVariant::fromValue(&pageComponent)},
        {QStringLiteral("width"), window.width()},
        {QStringLiteral("height"), window.height()},
    };
    auto* root = qobject_cast<QQuickItem*>(rootComponent.createWithInitialProperties(initial, engine.rootContext()));
    if (!root)
        return fail(rootComponent.errorString());
    // An item is drawn only as part of a window's scene, and the root was created outside one.
    root->setParentItem(window.contentItem());
    window.show();

    QQmlComponent dialogComponent(&engine);
    if (!dialogUrl.isEmpty()) {
        dialogComponent.loadUrl(QUrl(dialogUrl));
        // The search goes by type and object name through the root's children, so renaming the
        // navigator in QML makes every view with a dialog fail.
        auto* navigator = root->findChild<QvNavigator*>(QStringLiteral("qvNavigator"));
        if (!navigator || !qvShowDialog(navigator, &dialogComponent))
            return fail(dialogComponent.errorString());
    }
    // Lets the events queued by showing the window and opening the dialog run before the picture
    // is taken.
    QCoreApplication::processEvents();
    const QImage image = window.grabWindow();
    if (image.isNull() || !image.save(parser.value("out")))
        return fail(QStringLiteral("cannot write %1").arg(parser.value("out")));
    std::printf("%s\n", qPrintable(parser.value("out")));
    return 0;
}
