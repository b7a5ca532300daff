#include "quorvane_engine/qml_idle_release.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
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
// text's, so that nothing taking the file for unchanged by its time (the compiled form cached on disk) hides
// the new text.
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

// Once reading is quiet, a document that no view uses any more is let go and read afresh when next used, while a
// document still in use (an instance alive, a component kept) stays as it was read and its views keep working:
// bindings follow, JavaScript values they hold survive the collection, the kept component makes new instances.
TEST(QmlIdleRelease, DropsOnlyDocumentsNoViewUsesAndViewsStillInUseKeepWorking)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString droppedPath = folder.filePath(QStringLiteral("Dropped.qml"));
    const QString keptPath = folder.filePath(QStringLiteral("Kept.qml"));
    const QString shownPath = folder.filePath(QStringLiteral("Shown.qml"));
    for (const QString& path : {droppedPath, keptPath, shownPath})
        writeDocument(path, 1);

    QQmlEngine engine;
    releaseUnusedQmlWhenQuiet(&engine, std::chrono::milliseconds(0));
    releaseUnusedQmlWhenQuiet(&engine, std::chrono::milliseconds(0)); // installed once
    EXPECT_EQ(qmlReleasesRun(&engine), 0);

    auto kept = std::make_unique<QQmlComponent>(&engine, QUrl::fromLocalFile(keptPath));
    ASSERT_TRUE(kept->isReady()) << qPrintable(kept->errorString());
    QQmlComponent shownType(&engine, QUrl::fromLocalFile(shownPath));
    std::unique_ptr<QObject> shown(shownType.create());
    ASSERT_TRUE(shown);
    {
        QQmlComponent dropped(&engine, QUrl::fromLocalFile(droppedPath));
        EXPECT_EQ(made(dropped, "version"), 1);
    }
    ASSERT_TRUE(releasesReach(engine, 1));
    // Nothing new read since: no second release.
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(qmlReleasesRun(&engine), 1);

    for (const QString& path : {droppedPath, keptPath, shownPath})
        writeDocument(path, 2);

    QQmlComponent droppedAgain(&engine, QUrl::fromLocalFile(droppedPath));
    ASSERT_TRUE(droppedAgain.isReady()) << qPrintable(droppedAgain.errorString());
    EXPECT_EQ(made(droppedAgain, "version"), 2) << "a document nothing used was not let go";

    EXPECT_EQ(made(*kept, "version"), 1);
    auto keptAgain = std::make_unique<QQmlComponent>(&engine, QUrl::fromLocalFile(keptPath));
    EXPECT_EQ(made(*keptAgain, "version"), 1) << "a document a kept component holds was read again";

    QQmlComponent shownAgain(&engine, QUrl::fromLocalFile(shownPath));
    EXPECT_EQ(made(shownAgain, "version"), 1) << "a document with an instance alive was read again";
    shown->setProperty("version", 7);
    EXPECT_EQ(shown->property("doubled").toInt(), 14);
    EXPECT_EQ(shown->property("held").toMap().value(QStringLiteral("list")).toList(), QVariantList({3, 4}));

    // The document read again is new since the release: it brings the next one, which now lets the kept document
    // go too once its component and instances are gone.
    ASSERT_TRUE(releasesReach(engine, 2));
    kept.reset();
    keptAgain.reset();
    writeDocument(folder.filePath(QStringLiteral("Other.qml")), 1);
    QQmlComponent other(&engine, QUrl::fromLocalFile(folder.filePath(QStringLiteral("Other.qml"))));
    EXPECT_EQ(made(other, "version"), 1);
    ASSERT_TRUE(releasesReach(engine, 3));
    QQmlComponent keptLast(&engine, QUrl::fromLocalFile(keptPath));
    EXPECT_EQ(made(keptLast, "version"), 2);
}
