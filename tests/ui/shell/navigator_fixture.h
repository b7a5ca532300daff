#pragma once
// A main navigator with a home page, in an offscreen window, for tests of what the root view opens on it.
#include "ui/foundation/qv_navigator.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qv::test {

struct NavigatorFixture {
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;
    QvNavigator* navigator = nullptr;

    explicit NavigatorFixture(QQuickWindow& window)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvane.Foundation\n"
                          "QvNavigator { width: 800; height: 600; initialPage: Component { Item { objectName: \"home\" } } }\n"
                          "\n",
                          QUrl(QStringLiteral("qrc:/shell-test/Navigator.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root) {
            throw std::runtime_error(component.errorString().toStdString());
        }
        root->setParentItem(window.contentItem());
        navigator = qobject_cast<QvNavigator*>(root.get());
    }
    // The dialog on top, or none.
    QvRoute* dialog() const
    {
        QvRoute* top = navigator->currentRoute();
        return top && top->kind() == QvRoute::Dialog ? top : nullptr;
    }
};

// Frames run by the test: the root's after-frame callbacks wait here until `next()`.
struct ManualFrames {
    std::vector<std::function<void()>> pending;

    std::function<void(std::function<void()>)> scheduler()
    {
        return [this](std::function<void()> callback) { pending.push_back(std::move(callback)); };
    }
    // Runs the pending callbacks, lets what they started settle, and again for what that scheduled.
    void next()
    {
        for (int round = 0; round < 3; ++round) {
            for (auto& callback : std::exchange(pending, {})) {
                callback();
            }
            for (int i = 0; i < 20; ++i) {
                QCoreApplication::processEvents();
            }
        }
    }
};

} // namespace qv::test
