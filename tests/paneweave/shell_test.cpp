// The main window's shell as captured from its item tree, and the shell of a secondary view.
#include "paneweave/app_shell.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qv::paneweave;

namespace {

AppShell* shell(QQuickItem* parent, const char* brightness, const char* locale = "")
{
    auto* item = new AppShell(parent);
    item->setParentItem(parent);
    item->setBrightness(QString::fromUtf8(brightness));
    item->setLocaleName(QString::fromUtf8(locale));
    return item;
}

QQuickItem* wrapper(QQuickItem* parent)
{
    auto* item = new QQuickItem(parent);
    item->setParentItem(parent);
    return item;
}

} // namespace

TEST(PaneweaveShell, TheShallowestShellOfTheMainTreeIsCaptured)
{
    QQuickItem root;
    EXPECT_FALSE(findShallowestInSubtree(&root).has_value()); // no shell: secondary views stay bare

    // The main view wraps its shell: found below the wrapper, before a deeper one in an earlier branch.
    QQuickItem* deepBranch = wrapper(wrapper(&root));
    shell(wrapper(deepBranch), "light", "en");
    QQuickItem* shallowBranch = wrapper(&root);
    AppShell* outer = shell(shallowBranch, "dark", "fr_FR");
    shell(outer, "light", "de"); // nested inside: the outer one counts
    shell(shallowBranch, "light", "it"); // same depth, later in order
    const auto snapshot = findShallowestInSubtree(&root);
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->brightness, Brightness::dark);
    EXPECT_EQ(snapshot->localeName, QStringLiteral("fr_FR"));
}

TEST(PaneweaveShell, ASecondaryViewTakesTheScaleAndLanguageOfTheSnapshot)
{
    AppShellRegistry registry;
    QSignalSpy changes(&registry, &AppShellRegistry::changed);
    QQuickItem area;
    auto* shared = new SharedEntryApp(&registry, &area);
    auto* content = new QQuickItem();
    shared->setContent(content);
    shared->setSize(QSizeF(500, 400));
    EXPECT_EQ(content->size(), QSizeF(500, 400)); // bare without a snapshot
    EXPECT_EQ(shared->brightness(), QString());

    AppShellSnapshot snapshot;
    snapshot.brightness = Brightness::dark;
    snapshot.localeName = QStringLiteral("fr_FR");
    snapshot.interfaceScale = 1.25;
    registry.replace(snapshot);
    registry.replace(snapshot); // equal: nobody is told
    EXPECT_EQ(changes.count(), 1);

    EXPECT_EQ(content->scale(), 1.25);
    EXPECT_EQ(content->size(), QSizeF(400, 320));
    EXPECT_EQ(shared->brightness(), QStringLiteral("dark"));
    EXPECT_EQ(shared->localeName(), QStringLiteral("fr_FR"));
}
