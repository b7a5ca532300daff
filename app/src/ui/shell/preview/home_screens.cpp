// quorvane_home_screens --out DIR
// Draws the home window over a made-up signed-in member and saves a PNG of each state: the wide home on every
// section (midnight and ivory), the narrow home with its drawer, the presence menu, a private conversation
// with its back button, the call dock and the pop-out bar of a call in its own window, and avatars.
// Runs offscreen (QT_QPA_PLATFORM=offscreen). Test infrastructure, not part of the application.
#include "l10n/app_language.h"
#include "core/clock.h"
#include "ui/foundation/qv_palette.h"
#include "ui/shell/home_page_model.h"
#include "ui/shell/preview/home_preview_session.h"

#include <QCommandLineParser>
#include <QTemporaryDir>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

using namespace qv::shell;

using PreviewSession = preview::HomePreviewSession;
using PreviewRoot = preview::HomePreviewRoot;

// Keeps the event loop turning until the time is up, in slices of at most 20 ms. A plain sleep
// would freeze the animations and timers that the next picture depends on.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

const char* const frameQml = R"(
import QtQuick
import QtQuick.Window
import Quorvane.Foundation
import Quorvane.Shell
Item {
    id: frame
    property var pal
    property QtObject root
    property bool avatars: false
    // The palette reaches the views as the real window gives it: the shell's colours, the theme of this
    // subtree and of the window's overlay (popups, drop-down lists, tooltips), and the text on accent.
    Binding { target: ShellColors; property: "palette"; value: frame.pal }
    QvTheme.palette: frame.pal
    Binding {
        target: frame.Window.contentItem ? Qv.themeScope(frame.Window.contentItem) : null
        property: "palette"
        value: frame.pal
        when: frame.Window.contentItem !== null
    }
    Binding { target: ShellColors; property: "textOnAccent"; value: frame.QvTheme.data.onPrimary }
    Rectangle { anchors.fill: parent; color: ShellColors.background }
    QvNavigator {
        anchors.fill: parent
        visible: !frame.avatars
        initialPage: Component { HomeShell { model: frame.root } }
    }
    Grid {
        visible: frame.avatars
        anchors.centerIn: parent
        columns: 4
        spacing: 28
        Avatar { size: 72; userName: "camille dupont"; profileColor: "#7c8cff"; presenceStatus: "online" }
        Avatar { size: 72; userName: "noah"; profileColor: "#f17777"; presenceStatus: "dnd" }
        Avatar { size: 72; userName: "\u{1F600} joie"; profileColor: "#fff"; presenceStatus: "focus" }
        Avatar { size: 72; userName: "émile"; profileColor: "not a colour"; presenceStatus: "away" }
        Avatar { size: 34; userName: "léa martin"; profileColor: "#2f9e6e"; presenceStatus: "invisible" }
        Avatar { size: 36; userName: "zoé"; profileColor: "#b59bff"; presenceStatus: "offline" }
        Avatar { size: 40; userName: "  "; profileColor: "#f4bd61" }
        Avatar { size: 40; userName: "tap me"; profileColor: "#466ee8"; tappable: true }
    }
}
)";

} // namespace

// Builds one scene and walks it through the states in order, so each picture starts from what the
// previous steps left behind. Locals die in reverse order, which keeps the session, the models and
// the engine alive until the view made from them is gone.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder of the PNGs."), QStringLiteral("dir"));
    parser.addOption(outOption);
    const QCommandLineOption languageOption(QStringLiteral("language"),
                                            QStringLiteral("Interface language of the screens (fr, en, de…)."),
                                            QStringLiteral("code"), QStringLiteral("fr"));
    parser.addOption(languageOption);
    parser.process(app);
    // Without --out the pictures go to the current folder.
    const QDir out(parser.value(outOption).isEmpty() ? QStringLiteral(".") : parser.value(outOption));
    out.mkpath(QStringLiteral("."));
    QTemporaryDir languageFolder;
    // The callback holds languageFolder by reference, so the folder is declared first and outlives
    // the language object.
    AppLanguage language([&]() -> QCoro::Task<QString> { co_return languageFolder.path(); }, qv::Clock::system());
    AppLanguage::setQmlInstance(&language);
    if (!AppLanguage::isSupported(parser.value(languageOption))) {
        std::fprintf(stderr, "unknown language %s\n", qPrintable(parser.value(languageOption)));
        return 1;
    }
    // Waits until the language is set, before the QML scene is created, so the first picture
    // already shows it.
    QCoro::waitFor(language.setLanguage(parser.value(languageOption)));

    PreviewSession session;
    // The third argument runs its callback on the spot instead of queuing it, so work the model
    // passes through it is done when that call returns.
    HomePageModel home(&session, nullptr, [](std::function<void()> callback) { callback(); }, qv::Clock::system());
    PreviewRoot root(&home);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(frameQml, QUrl(QStringLiteral("qrc:/home-screens/Frame.qml")));
    // Initial properties are in place before the bindings are first evaluated, so HomeShell gets
    // its root at once and not a null model.
    std::unique_ptr<QObject> made(component.createWithInitialProperties(
        {{"root", QVariant::fromValue<QObject*>(&root)}, {"pal", QVariant::fromValue(QvPalette::fromName(QStringLiteral("midnight")))}}));
    if (!made) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    auto* frame = qobject_cast<QQuickItem*>(made.get());
    // This sets the visual parent only; the unique_ptr still owns the frame.
    frame->setParentItem(window.contentItem());
    // The frame has no anchors to the window, so both sizes have to change together.
    auto resize = [&](int w, int h) {
        window.resize(w, h);
        frame->setSize(QSizeF(w, h));
        settle(150);
    };
    resize(1200, 760);
    window.show();
    settle(300);
    // Waits, grabs and saves: shot("narrow") writes i23-narrow.png. The flush makes the path
    // appear straight away even when the output is piped.
    auto shot = [&](const QString& name) {
        settle(350);
        const QString path = out.filePath(QStringLiteral("i23-%1.png").arg(name));
        window.grabWindow().save(path);
        std::printf("%s\n", qPrintable(path));
        std::fflush(stdout);
    };
    // Searches by objectName and gives null when nothing matches, which is why callers test the
    // result before invoking a method on it.
    auto find = [&](const char* name) { return frame->findChild<QObject*>(QString::fromLatin1(name)); };

    for (const char* theme : {"midnight", "ivory"}) {
        frame->setProperty("pal", QVariant::fromValue(QvPalette::fromName(QString::fromLatin1(theme))));
        // Seven sections in two themes make fourteen pictures, from wide-midnight-section-0 to
        // wide-ivory-section-7; number 6 is left out.
        for (const int section : {0, 1, 2, 3, 4, 5, 7}) {
            home.selectSection(section);
            shot(QStringLiteral("wide-%1-section-%2").arg(QString::fromLatin1(theme)).arg(section));
        }
    }
    // The loop ends on ivory, so the palette is put back to midnight for the pictures that follow.
    frame->setProperty("pal", QVariant::fromValue(QvPalette::fromName(QStringLiteral("midnight"))));
    session.workspace = true;
    emit session.changed();
    home.selectSection(0);
    shot(QStringLiteral("wide-workspace"));

    // The presence menu.
    if (QObject* presence = find("rail-presence"))
        QMetaObject::invokeMethod(presence, "clicked");
    shot(QStringLiteral("presence-menu"));
    if (QObject* menu = find("rail-presence-menu"))
        QMetaObject::invokeMethod(menu, "close");

    // Narrow: top bar, bottom bar, then the drawer.
    session.workspace = false;
    emit session.changed();
    // Drops the width from 1200 to 760 to get the narrow layout.
    resize(760, 820);
    shot(QStringLiteral("narrow"));
    if (QObject* drawer = find("home-drawer"))
        QMetaObject::invokeMethod(drawer, "open");
    shot(QStringLiteral("narrow-drawer"));
    if (QObject* drawer = find("home-drawer"))
        QMetaObject::invokeMethod(drawer, "close");
    // Leaves the drawer time to slide shut before the room changes beneath it.
    settle(400);

    // A private conversation: the back button to the private messages.
    session.select(12, QStringLiteral("private"));
    shot(QStringLiteral("narrow-private-conversation"));
    // The conversation stays selected across the resize, so the same state is drawn in both
    // layouts.
    resize(1200, 760);
    shot(QStringLiteral("wide-private-conversation"));

    // A call: the banner and the dock, then the call in its own window.
    session.ringing = true;
    session.inCall = true;
    // Emitted once, after both fields are written, so a listener never sees the ringing without
    // the call.
    emit session.callsChanged();
    shot(QStringLiteral("call-dock"));
    session.ringing = false;
    // inCall stays true from the step before: the call goes on and only its window changes.
    session.callWindow = true;
    emit session.callsChanged();
    shot(QStringLiteral("call-popout-bar"));

    frame->setProperty("avatars", true);
    resize(640, 360);
    shot(QStringLiteral("avatars"));
    return 0;
}

