// The view inside the host's frame window keeps its items' focus when a window manager focuses the frame on
// a click: the language drop-down's list takes the click, and the field clicked next takes the keyboard.
#include "linux_main_window.h"
#include "main_view.h"
#include "startup.h"

#include "core/fake_clock.h"
#include "l10n/app_language.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using quorvane::host::linkedPaneweaveApi;
using quorvane::host::linux_host::LinuxMainWindow;
using quorvane::host::makeEngineProject;

// The sign-in card's top: the language drop-down, then the e-mail field.
const char* signInTop = R"(
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quorvane.L10n

ColumnLayout {
    width: 400
    x: 440
    y: 40
    AppLanguagePicker { Layout.fillWidth: true }
    TextField { objectName: "email"; Layout.fillWidth: true; placeholderText: "Adresse e-mail" }
}
)";

// Awaits the task and swallows whatever it throws, so a caller blocking on it returns whether or
// not the task succeeded.
QCoro::Task<void> settleChoice(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (...) {
    }
}

// Walks the tree depth first, adding a parent before its children. An invisible item ends the walk
// for its whole subtree, so the options of a closed list are not found even though their items may
// still exist.
QList<QQuickItem*> visibleItems(QQuickItem* root, const std::function<bool(QQuickItem*)>& accept)
{
    QList<QQuickItem*> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible())
            return;
        if (accept(item))
            found << item;
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root);
    return found;
}

} // namespace

TEST(LinuxHostView, ALanguageChosenAndAFieldClickedWithTheMouseWhileTheWindowManagerFocusesTheFrame)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    qv::FakeClock clock;
    const QString folderPath = folder.path();
    AppLanguage language([folderPath]() -> QCoro::Task<QString> { co_return folderPath; }, clock);
    // QML gets this object as its language, so it is set before the component is created. It is
    // set back to null at the end because the object is a local of this test.
    AppLanguage::setQmlInstance(&language);

    LinuxMainWindow window(makeEngineProject({}), linkedPaneweaveApi());
    window.setTrayAvailable(false);
    ASSERT_TRUE(window.create(QStringLiteral("Quorvane"), 0, 0, 1280, 720));
    window.core().activateWindow();
    auto* view = qobject_cast<QQuickWindow*>(window.content());
    ASSERT_TRUE(view);
    {
        // The inner scope destroys the card, then the component, then the engine, all while the
        // window and the language object they use still exist.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(signInTop, QUrl(QStringLiteral("qrc:/test/SignInTop.qml")));
        std::unique_ptr<QQuickItem> card(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(card) << qPrintable(component.errorString());
        // Only the visual parent is set here; the unique_ptr keeps ownership and deletes the card.
        card->setParentItem(view->contentItem());
        QCoreApplication::processEvents();
        EXPECT_EQ(view->width(), 1280);
        EXPECT_EQ(view->height(), 720);

        // As a window manager does: every press into the view first focuses the frame.
        const auto click = [&](QQuickItem* target) {
            // Moves the focus to the frame, and the event run lets that take effect before the
            // press arrives in the view.
            window.requestActivate();
            QCoreApplication::processEvents();
            // The click needs window coordinates, so the item's centre is mapped to the scene. The
            // e-mail field fills a card 400 wide placed at x 440, so it is clicked at x 640.
            const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
            QTest::mouseClick(view, Qt::LeftButton, {}, centre.toPoint());
            // One handled event can post another, as when a list opens or closes, hence several
            // rounds.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        };
        const auto choose = [&](const QString& label) {
            // The object name ends in the current language code, so the box is looked up afresh
            // for every choice: once English is chosen, it is "interface-language-en".
            auto* box = card->findChild<QQuickItem*>("interface-language-" + language.currentCode());
            ASSERT_TRUE(box);
            click(box);
            // The search starts at the view's content item because an open list is placed above
            // the page, not under the card.
            const QList<QQuickItem*> options = visibleItems(view->contentItem(), [&](QQuickItem* item) {
                return item->inherits("QQuickItemDelegate") && item->property("text").toString() == label;
            });
            // A failed ASSERT leaves only this lambda; the check of the current code after each
            // choice still runs.
            ASSERT_EQ(options.size(), 1) << qPrintable(label);
            click(options.first());
        };
        choose(QStringLiteral("English"));
        EXPECT_EQ(language.currentCode(), "en");
        choose(QStringLiteral("Deutsch"));
        EXPECT_EQ(language.currentCode(), "de");

        auto* email = card->findChild<QQuickItem*>("email");
        ASSERT_TRUE(email);
        click(email);
        EXPECT_EQ(QGuiApplication::focusWindow(), view);
        EXPECT_TRUE(email->hasActiveFocus());
        // Blocks until one more change has ended, while the temporary folder and the clock are
        // still there.
        QCoro::waitFor(settleChoice(language.setLanguage("fr")));
    }
    AppLanguage::setQmlInstance(nullptr);
}
