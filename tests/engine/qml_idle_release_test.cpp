#include "quorvane_engine/qml_idle_release.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using quorvane::engine::qmlReleasesRun;
using quorvane::engine::releaseUnusedQmlWhenQuiet;

namespace {

// Writes a document whose `version` says which text of it was read. Its time is set apart from the last
// text's, so that a document read afresh is read with its new text, not taken for unchanged by its time (the
// compiled form cached on disk).
void writeDocument(const QString& path, int version)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("import QtQuick\nItem { property int version: %1; readonly property int doubled: "
                              "version * 2; property var held: ({ list: [3, 4] }) }\n")
                   .arg(version)
                   .toUtf8());
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1'700'000'000 + version * 100),
                                 QFileDevice::FileModificationTime));
}

// Runs the event loop until the release has run `count` times (each turn runs what is due; nothing waits on a
// clock: the quiet time is zero).
bool releasesReach(QQmlEngine& engine, int count)
{
    for (int turn = 0; turn < 100 && qmlReleasesRun(&engine) < count; ++turn) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return qmlReleasesRun(&engine) == count;
}

int made(QQmlComponent& component, const char* property)
{
    std::unique_ptr<QObject> object(component.create());
    return object ? object->property(property).toInt() : -1;
}

} // namespace

// Once reading is quiet, the release collects what only JavaScript held, and leaves every document read and every
// view in use as they were: a view made again from a document is made from the engine's cache (a change of the
// file since is not read), bindings follow, JavaScript values a view holds survive the collection. It runs once per
// quiet time after new documents, not again for nothing.
TEST(QmlIdleRelease, CollectsWhatOnlyJavaScriptHeldAndKeepsDocumentsAndViewsAsTheyWere)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString gonePath = folder.filePath(QStringLiteral("Gone.qml"));
    const QString shownPath = folder.filePath(QStringLiteral("Shown.qml"));
    for (const QString& path : {gonePath, shownPath})
        writeDocument(path, 1);

    QQmlEngine engine;
    releaseUnusedQmlWhenQuiet(&engine, std::chrono::milliseconds(0));
    releaseUnusedQmlWhenQuiet(&engine, std::chrono::milliseconds(0)); // installed once
    EXPECT_EQ(qmlReleasesRun(&engine), 0);

    QQmlComponent shownType(&engine, QUrl::fromLocalFile(shownPath));
    std::unique_ptr<QObject> shown(shownType.create());
    ASSERT_TRUE(shown) << qPrintable(shownType.errorString());
    {
        QQmlComponent gone(&engine, QUrl::fromLocalFile(gonePath));
        EXPECT_EQ(made(gone, "version"), 1);
    }
    // An object made by JavaScript and dropped by it: JavaScript owns it, and only the collector frees it.
    QQmlComponent loose(&engine);
    loose.setData("import QtQml\nQtObject { property Component part: Component { QtObject {} }\n"
                  "    function make() { return part.createObject(null) } }\n",
                  QUrl::fromLocalFile(folder.filePath(QStringLiteral("Loose.qml"))));
    std::unique_ptr<QObject> maker(loose.create());
    ASSERT_TRUE(maker) << qPrintable(loose.errorString());
    QVariant dropped;
    ASSERT_TRUE(QMetaObject::invokeMethod(maker.get(), "make", Q_RETURN_ARG(QVariant, dropped)));
    QObject* object = dropped.canConvert<QJSValue>() ? dropped.value<QJSValue>().toQObject() : dropped.value<QObject*>();
    ASSERT_TRUE(object) << dropped.typeName();
    dropped.clear();
    bool freed = false;
    QObject::connect(object, &QObject::destroyed, [&freed] { freed = true; });

    ASSERT_TRUE(releasesReach(engine, 1));
    EXPECT_TRUE(freed) << "the collector did not run";
    // Nothing new read since: no second release.
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(qmlReleasesRun(&engine), 1);

    for (const QString& path : {gonePath, shownPath})
        writeDocument(path, 2);
    QQmlComponent goneAgain(&engine, QUrl::fromLocalFile(gonePath));
    EXPECT_EQ(made(goneAgain, "version"), 1) << "a document no view used was read again";
    QQmlComponent shownAgain(&engine, QUrl::fromLocalFile(shownPath));
    EXPECT_EQ(made(shownAgain, "version"), 1) << "a document with a view alive was read again";
    shown->setProperty("version", 7);
    EXPECT_EQ(shown->property("doubled").toInt(), 14);
    EXPECT_EQ(shown->property("held").toMap().value(QStringLiteral("list")).toList(), QVariantList({3, 4}));

    // A new document brings the next release.
    writeDocument(folder.filePath(QStringLiteral("Other.qml")), 1);
    QQmlComponent other(&engine, QUrl::fromLocalFile(folder.filePath(QStringLiteral("Other.qml"))));
    EXPECT_EQ(made(other, "version"), 1);
    EXPECT_TRUE(releasesReach(engine, 2));
}
