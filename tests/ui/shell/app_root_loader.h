#pragma once
// The application's root view made over a root model and put in a window of the given size, as the program
// makes it; null (with the component's error as a test failure) when it does not load.
#include "ui/shell/main_window_content.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <memory>

namespace qv::test {

inline std::unique_ptr<QQuickItem> loadAppRoot(QQmlEngine& engine, QObject* model, QQuickWindow& window, QSize size)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, quorvaneAppUrl());
    if (!component.isReady()) {
        ADD_FAILURE() << qPrintable(component.errorString());
        return nullptr;
    }
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}})));
    if (!root) {
        ADD_FAILURE() << qPrintable(component.errorString());
        return nullptr;
    }
    window.resize(size);
    root->setParentItem(window.contentItem());
    return root;
}

} // namespace qv::test
