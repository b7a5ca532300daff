// One home rebuild: how long the home window takes to follow one change of the application state, with 200
// rooms selected in turn (each change is a new room selection, the heaviest kind: section, pane and room
// area all move). Run by hand: QT_QPA_PLATFORM=offscreen quorvane_home_bench [changes]. Not a test.
#include "core/clock.h"
#include "ui/shell/home_page_model.h"
#include "ui/shell/preview/home_preview_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

using BenchSession = qv::shell::preview::HomePreviewSession;
using BenchRoot = qv::shell::preview::HomePreviewRoot;

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int changes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    constexpr int rooms = 200;
    BenchSession session;
    qv::shell::HomePageModel home(&session, nullptr, [](std::function<void()> callback) { callback(); },
                                  qv::Clock::system());
    BenchRoot root(&home);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Shell/HomeShell.qml")));
    std::unique_ptr<QObject> made(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(&root)}}));
    if (!made) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(1200, 800);
    auto* item = qobject_cast<QQuickItem*>(made.get());
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(1200, 800));
    window.show();
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < changes; ++i) {
        const int n = i % rooms;
        session.select(n + 1, n % 3 == 0 ? QStringLiteral("private") : QStringLiteral("public"), n % 7 == 0);
        QCoreApplication::processEvents();
    }
    const double perChange = double(timer.nsecsElapsed()) / 1e6 / changes;
    std::printf("home rebuilds: %d changes over %d rooms, %.3f ms per change\n", changes, rooms, perChange);
    return 0;
}

