// A small application library for the engine's tests: its entry point records its arguments and shows two
// views of the shared QML engine, each filled with one colour.
#include "quorvane_engine/engine.h"
#include "quorvane_engine/engine_qt.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <string>
#include <vector>

namespace {
// Owns copies of the strings, so readers do not depend on the caller's argument array staying
// alive.
std::vector<std::string> receivedArguments;
QvViewControllerRef controllers[2] = {nullptr, nullptr};

// Returns null when no controller could be made. If the QML yields no item, the controller is
// still returned, and its window is neither filled nor shown here.
QvViewControllerRef showView(QvEngineRef engine, const char* colour)
{
    auto* controller = QvViewControllerCreate(engine, 160, 120);
    if (!controller)
        return nullptr;
    QQuickWindow* window = quorvane::engine::quickWindow(QvViewControllerGetView(controller));
    QQmlComponent component(quorvane::engine::qmlEngine(engine));
    // With "#ff0000" the source ends in color: "#ff0000" }, so the colour must be text that can
    // stand between QML quotes.
    component.setData(QByteArrayLiteral("import QtQuick\nRectangle { anchors.fill: parent; color: \"") + colour +
                          QByteArrayLiteral("\" }"),
                      QUrl());
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item)
        return controller;
    // The two parents do different work: setParent ties the item's lifetime to the window's
    // content item, while setParentItem puts it in the visual tree, which gives anchors.fill its
    // parent.
    item->setParent(window->contentItem());
    item->setParentItem(window->contentItem());
    window->show();
    return controller;
}
} // namespace

extern "C" {

__attribute__((visibility("default"))) int qv_application_main(QvEngineRef engine, int count,
                                                                const char* const* arguments)
{
    receivedArguments.assign(arguments, arguments + count);
    controllers[0] = showView(engine, "#ff0000");
    controllers[1] = showView(engine, "#0000ff");
    return 0;
}

__attribute__((visibility("default"))) const std::vector<std::string>* qv_test_app_arguments()
{
    return &receivedArguments;
}

// Index 0 is the red view and 1 the blue one; no other index is valid. The result is null until
// the entry point has run.
__attribute__((visibility("default"))) QvViewControllerRef qv_test_app_controller(int index)
{
    return controllers[index];
}
}
