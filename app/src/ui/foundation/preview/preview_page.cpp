/*
 * Builds a throwaway window around one QML page, lets the event loop run until the page has
 * settled, and saves what the window shows as an image. The page travels as a component handed to
 * the window root, which decides where to place it. Bindings, timers and the optional state change
 * take effect only in the settling rounds, so these must come before the grab.
 */
#include "ui/foundation/preview/preview_page.h"

#include "ui/foundation/qv_palette.h"

#include <QCoreApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QUrl>
#include <QVariantMap>

#include <cstdio>
#include <memory>

namespace qv::ui {

namespace {

void settle(const PreviewPage& page)
{
    for (int i = 0; i < page.settleRounds; ++i) {
        // The sleep blocks this thread, so timers that fall due meanwhile fire in the
        // processEvents() after it: 5 rounds with a pause of 20 give them at least 100 ms.
        if (page.roundPauseMs > 0)
            QThread::msleep(static_cast<unsigned long>(page.roundPauseMs));
        QCoreApplication::processEvents();
    }
}

} // namespace

int grabPreviewPage(QQmlEngine& engine, const PreviewPage& page, const QString& file)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    const QString base = QStringLiteral("qrc:/") + page.name + QLatin1Char('/');
    QQmlComponent pageComponent(&engine);
    pageComponent.setData(page.qml, QUrl(base + QStringLiteral("Page.qml")));
    QQmlComponent rootComponent(&engine);
    rootComponent.setData("import QtQuick\nimport Quorvane.Foundation\nQvWindowRoot {}",
                          QUrl(base + QStringLiteral("Root.qml")));
    QQuickWindow window;
    window.resize(page.size);
    const QVariantMap initial{
        {QStringLiteral("targetPalette"), QVariant::fromValue(QvPalette::fromName(page.palette))},
        {QStringLiteral("initialPage"), QVariant::fromValue(&pageComponent)},
        {QStringLiteral("width"), window.width()},
        {QStringLiteral("height"), window.height()},
    };
    // The root holds a pointer to pageComponent, so the component is declared first and outlives
    // it. Initial properties are in place before the root's creation completes.
    std::unique_ptr<QQuickItem> root(
        qobject_cast<QQuickItem*>(rootComponent.createWithInitialProperties(initial, engine.rootContext())));
    if (!root) {
        std::fprintf(stderr, "preview: %s\n", qPrintable(rootComponent.errorString() + pageComponent.errorString()));
        return 1;
    }
    root->setParentItem(window.contentItem());
    window.show();
    settle(page);
    if (page.prepare) {
        page.prepare(window.contentItem());
        settle(page);
    }
    // A page error is reported but does not end the run: the picture is still written and decides
    // the result.
    if (!pageComponent.errorString().isEmpty())
        std::fprintf(stderr, "preview: %s\n", qPrintable(pageComponent.errorString()));
    const QImage image = window.grabWindow();
    root.reset();
    if (image.isNull() || !image.save(file)) {
        std::fprintf(stderr, "preview: cannot write %s\n", qPrintable(file));
        return 1;
    }
    std::printf("%s\n", qPrintable(file));
    return 0;
}

} // namespace qv::ui
