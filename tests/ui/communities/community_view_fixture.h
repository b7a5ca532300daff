#pragma once
// What the community screens' view tests share: a fixed time zone for the length of a test, and a QML view of
// the Communities module in a window of its own, with its items found by name and its buttons clicked.
#include "support/drawn_item.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace qv::test {

// The machine's zone set to POSIX rules (which need no zone database) until destroyed: "UTC-1" is one hour
// ahead of UTC.
class FixedZone
{
public:
    explicit FixedZone(const char* tz)
    {
        if (const char* old = std::getenv("TZ"))
            _old = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~FixedZone()
    {
        if (_old)
            ::setenv("TZ", _old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    FixedZone(const FixedZone&) = delete;
    FixedZone& operator=(const FixedZone&) = delete;

private:
    std::optional<std::string> _old;
};

// Central Europe: 02:00 jumps to 03:00 on the last Sunday of March.
inline constexpr const char* kParisZone = "CET-1CEST,M3.5.0,M10.5.0/3";

// A view made from QML source (a window root, whose navigator shows the dialogs) in a 1000 × 700 window.
class CommunityWindow
{
public:
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;

    // Makes the view from `source` at `address` (its qrc: name) and shows it.
    void showView(const char* source, const char* address)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(source, QUrl(QString::fromLatin1(address)));
        view.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(view) << qPrintable(component.errorString());
        view->setParentItem(window.contentItem());
        window.resize(1000, 700);
        window.show();
        pump();
    }
    void pump()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QTest::qWait(20);
    }
    QQuickItem* item(const QString& name, QQuickItem* from = nullptr)
    {
        return drawnItem(from ? from : window.contentItem(), name);
    }
    void click(QQuickItem* button)
    {
        ASSERT_TRUE(button);
        QMetaObject::invokeMethod(button, "clicked");
        pump();
    }
    void click(const QString& name)
    {
        QQuickItem* button = item(name);
        ASSERT_TRUE(button) << name.toStdString();
        click(button);
    }
    QString textOf(const QString& name, QQuickItem* from = nullptr)
    {
        QQuickItem* found = item(name, from);
        return found ? found->property("text").toString() : QStringLiteral("<none>");
    }
};

} // namespace qv::test
