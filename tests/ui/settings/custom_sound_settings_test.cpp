// The sound settings panel driven through its view-model over a real sound service with fake players.
#include "ui/settings/custom_sound_settings_model.h"

#include "core/fake_clock.h"
#include "core/shared_future.h"
#include "l10n/app_language.h"
#include "services/preferences/preference_file.h"
#include "services/sounds/sound_service.h"
#include "support/await_task.h"
#include "support/drawn_item.h"
#include "support/fake_audio_player.h"
#include "support/freed_memory_poisoned.h"
#include "support/nested_layout_rows.h"
#include "support/temp_app_folder.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

class CustomSoundSettingsTest : public ::testing::Test
{
public:
    CustomSoundSettingsTest() : folder(temp.path())
    {
        players.script = [](const qv::media::AudioSource&) {
            qv::test::FakeAudioScript script;
            script.durationUs = 1'000'000;
            return script;
        };
        SoundServiceSetup setup;
        setup.folder = &folder;
        setup.clock = &clock;
        setup.players = players.factory();
        setup.notificationsMuted = [] { return false; };
        setup.beforeRename = [this](const QString&) {
            if (failWrites)
                throw std::runtime_error("rename refused");
        };
        sounds = std::make_unique<SoundService>(setup);
        panel = std::make_unique<CustomSoundSettingsModel>(
            sounds.get(), [this](QStringList) -> QCoro::Task<std::optional<QString>> {
                qv::SharedFuture<void> held = pickHeld;
                co_await held;
                co_return picked;
            },
            clock);
        pickHeld.setValue();
    }

    void settle()
    {
        for (int i = 0; i < 10; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
            clock.advance(0);
        }
    }

    // The slot's row as its roles give it.
    QVariantMap row(QvSound slot) const { return rowAt(*panel, int(slot)); }
    static QVariantMap rowAt(CustomSoundSettingsModel& model, int at)
    {
        QVariantMap values;
        const QAbstractItemModel& rows = *model.rows();
        const QHash<int, QByteArray> names = rows.roleNames();
        for (auto name = names.begin(); name != names.end(); ++name)
            values[QString::fromUtf8(name.value())] = rows.data(rows.index(at, 0), name.key());
        return values;
    }

    // The panel's view over this model, 520 wide, in `window`; null (with the loader's errors) when it fails.
    std::unique_ptr<QObject> makePanelView(QQmlEngine& engine, QQuickWindow& window)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvane.Settings\nCustomSoundSettingsPanel {}",
                          QUrl(QStringLiteral("qrc:/sound-settings-test/View.qml")));
        std::unique_ptr<QObject> made(
            component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(panel.get())}}));
        EXPECT_TRUE(made) << qPrintable(component.errorString());
        if (auto* view = qobject_cast<QQuickItem*>(made.get())) {
            view->setWidth(520);
            view->setParentItem(window.contentItem());
        }
        return made;
    }

    // The panel over the started service, shown in a tall `window` with its slots unfolded; null when it failed.
    QQuickItem* showUnfolded(QQmlEngine& engine, QQuickWindow& window, std::unique_ptr<QObject>& made)
    {
        awaitTask(sounds->initialize());
        window.resize(520, 2000);
        made = makePanelView(engine, window);
        auto* view = qobject_cast<QQuickItem*>(made.get());
        window.show();
        panel->setExpanded(true);
        settle();
        return view;
    }

    qv::FakeClock clock;
    qv::test::TempAppFolder temp;
    qv::prefs::FixedFolder folder;
    qv::test::FakeAudioPlayers players;
    std::unique_ptr<SoundService> sounds;
    std::unique_ptr<CustomSoundSettingsModel> panel;
    qv::SharedFuture<void> pickHeld;
    std::optional<QString> picked;
    bool failWrites = false;
};

TEST_F(CustomSoundSettingsTest, TheVolumeIsSavedAtTheEndOfADrag)
{
    awaitTask(sounds->initialize());
    panel->dragVolume(0.3);
    settle();
    EXPECT_DOUBLE_EQ(panel->shownVolume(), 0.3);
    EXPECT_EQ(panel->sliderText(), QStringLiteral("30 %"));
    EXPECT_EQ(panel->volumeText(), QStringLiteral("84 %"));
    EXPECT_FALSE(temp.exists(QStringLiteral("sound-preferences.json")));
    panel->endVolumeDrag(0.3);
    settle();
    EXPECT_DOUBLE_EQ(sounds->volume(), 0.3);
    EXPECT_EQ(panel->volumeText(), QStringLiteral("30 %"));
    EXPECT_TRUE(temp.exists(QStringLiteral("sound-preferences.json")));
}

TEST_F(CustomSoundSettingsTest, DuringAnImportOnlyListeningAndSwitchesStayUsable)
{
    awaitTask(sounds->initialize());
    picked = temp.write(QStringLiteral("ding.wav"), QByteArrayLiteral("RIFF\0\0\0\0WAVE and some more bytes"));
    // The import's duration probe hangs until its time runs out.
    players.script = [](const qv::media::AudioSource& source) {
        qv::test::FakeAudioScript script;
        script.durationUs = 1'000'000;
        if (source.kind == qv::media::AudioSource::Kind::file)
            script.hangs << QStringLiteral("setSource");
        return script;
    };
    panel->importSlot(int(QvSound::mention));
    settle();
    ASSERT_TRUE(panel->importing());
    EXPECT_EQ(row(QvSound::mention)[QStringLiteral("importLabel")].toString(), QStringLiteral("Importation…"));
    EXPECT_EQ(row(QvSound::message)[QStringLiteral("importLabel")].toString(), QStringLiteral("Importer"));
    panel->listen(int(QvSound::message));
    settle();
    EXPECT_EQ(players.started().back(), QStringLiteral("sounds/notification-message.wav"));

    clock.advance(8'000);
    settle();
    EXPECT_FALSE(panel->importing());
    EXPECT_EQ(panel->notice(), QStringLiteral("La lecture du son a pris trop de temps. Essayez un autre fichier."));
    clock.advance(4'000);
    EXPECT_EQ(panel->notice(), QString());
}

TEST_F(CustomSoundSettingsTest, AnImportedSoundShowsItsLabelUntilItIsReset)
{
    picked = temp.write(QStringLiteral("ding.wav"), QByteArrayLiteral("RIFF\0\0\0\0WAVE and some more bytes"));
    panel->importSlot(int(QvSound::friend_));
    settle();
    EXPECT_EQ(panel->notice(), QStringLiteral("Son personnalisé enregistré sur cet appareil."));
    EXPECT_EQ(row(QvSound::friend_)[QStringLiteral("detail")].toString(), QStringLiteral("ding.wav"));
    EXPECT_TRUE(row(QvSound::friend_)[QStringLiteral("hasCustom")].toBool());
    panel->resetSlot(int(QvSound::friend_));
    settle();
    EXPECT_EQ(row(QvSound::friend_)[QStringLiteral("detail")].toString(), QStringLiteral("Son Quorvane par défaut"));
    EXPECT_FALSE(row(QvSound::friend_)[QStringLiteral("hasCustom")].toBool());
}

// What each change tells the views: a slot's switch or import changes that row's roles only, the volume changes no
// row at all, and no change takes rows out, puts them in or resets the list (a view keeps its delegates).
TEST_F(CustomSoundSettingsTest, AChangeReportsOnlyTheRolesOfTheRowsItChanges)
{
    awaitTask(sounds->initialize());
    QAbstractItemModelTester tester(panel->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int soundOn = panel->rows()->role("soundOn");
    const int detail = panel->rows()->role("detail");
    const int hasCustom = panel->rows()->role("hasCustom");
    const int importLabel = panel->rows()->role("importLabel");
    const int mention = int(QvSound::mention);
    const int deafen = int(QvSound::deafen);
    picked = temp.write(QStringLiteral("ding.wav"), QByteArrayLiteral("RIFF\0\0\0\0WAVE and some more bytes"));
    using Touched = std::vector<std::pair<int, QList<int>>>;
    struct Case {
        const char* name;
        std::function<void()> change;
        Touched touched; // (row, roles) of each dataChanged, in order
        int volumeSignals;
    };
    const Case cases[] = {
        {"the volume dragged", [this] { panel->dragVolume(0.3); }, {}, 1},
        {"the volume dragged on", [this] { panel->dragVolume(0.35); }, {}, 1},
        {"the volume let go", [this] { panel->endVolumeDrag(0.35); }, {}, 2}, // saved, then the drag's value let go
        {"a slot switched off", [this] { panel->setSlotEnabled(int(QvSound::mention), false); }, {{mention, {soundOn}}}, 0},
        {"another switched off", [this] { panel->setSlotEnabled(int(QvSound::deafen), false); }, {{deafen, {soundOn}}}, 0},
        {"a sound imported", [this] { panel->importSlot(int(QvSound::mention)); },
         // "Importation…" shown, then the file's name, then the word back.
         {{mention, {importLabel}}, {mention, {detail, hasCustom}}, {mention, {importLabel}}}, 0},
        {"every setting reset", [this] { panel->resetAll(); },
         {{mention, {soundOn, detail, hasCustom}}, {deafen, {soundOn}}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy changedRows(panel->rows(), &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(panel->rows(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(panel->rows(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(panel->rows(), &QAbstractItemModel::rowsMoved);
        QSignalSpy reset(panel->rows(), &QAbstractItemModel::modelReset);
        QSignalSpy layout(panel->rows(), &QAbstractItemModel::layoutChanged);
        QSignalSpy volume(panel.get(), &CustomSoundSettingsModel::volumeChanged);
        c.change();
        settle();
        Touched touched;
        for (const QList<QVariant>& signal : changedRows) {
            const auto from = signal.at(0).value<QModelIndex>();
            EXPECT_EQ(from, signal.at(1).value<QModelIndex>());
            QList<int> roles = signal.at(2).value<QList<int>>();
            std::sort(roles.begin(), roles.end());
            touched.emplace_back(from.row(), roles);
        }
        EXPECT_EQ(touched, c.touched);
        EXPECT_EQ(inserted.size() + removed.size() + moved.size() + reset.size() + layout.size(), 0);
        EXPECT_EQ(volume.size(), c.volumeSignals);
        EXPECT_EQ(panel->rows()->rowCount(), int(qvSoundSlots.size()));
    }
    EXPECT_DOUBLE_EQ(sounds->volume(), SoundService::defaultVolume);
}

// A switch shows its new place while it is saved; when saving fails it goes back to the saved one, in the model
// and in the drawn switch (which is not built again), and the failure is told.
TEST_F(CustomSoundSettingsTest, ASwitchWhoseSavingFailsGoesBack)
{
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> made;
    QQuickItem* view = showUnfolded(engine, window, made);
    ASSERT_TRUE(view);
    const QPointer<QQuickItem> drawn = qv::test::drawnItem(view, QStringLiteral("sound-switch-4"));
    ASSERT_TRUE(drawn);
    ASSERT_TRUE(drawn->property("checked").toBool());
    const auto click = [&] {
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          drawn->mapToScene(QPointF(drawn->width() / 2, drawn->height() / 2)).toPoint());
        settle();
    };
    // The places the model's row goes through, and the drawn switch's moves.
    QList<bool> rowPlaces;
    const QObject listening;
    QObject::connect(panel->rows(), &QAbstractItemModel::dataChanged, &listening, [&] {
        rowPlaces << row(QvSound::mention)[QStringLiteral("soundOn")].toBool();
    });
    QSignalSpy switchMoves(drawn, SIGNAL(checkedChanged()));

    failWrites = true;
    click();
    EXPECT_TRUE(sounds->isSoundEnabled(QvSound::mention));
    EXPECT_EQ(rowPlaces, (QList<bool>{false, true}));
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(drawn->property("checked").toBool());
    EXPECT_EQ(switchMoves.size(), 2); // off under the pointer, then back on
    EXPECT_EQ(panel->notice(), QStringLiteral("Impossible d’enregistrer les préférences sonores sur cet appareil."));

    failWrites = false;
    click();
    settle();
    EXPECT_FALSE(sounds->isSoundEnabled(QvSound::mention));
    ASSERT_TRUE(drawn);
    EXPECT_FALSE(drawn->property("checked").toBool());
    // Saved, and on again after every setting is reset.
    panel->resetAll();
    settle();
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(drawn->property("checked").toBool());
}

// The volume dragged with the pointer across the real panel, step by step: every slot's row stays the object it
// was (none is made again under the pointer), the value shown follows the drag, and the value let go is saved.
TEST_F(CustomSoundSettingsTest, DraggingTheVolumeKeepsEverySlotRow)
{
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> made;
    QQuickItem* view = showUnfolded(engine, window, made);
    ASSERT_TRUE(view);
    QList<QPointer<QQuickItem>> rows;
    for (QQuickItem* repeater : qv::test::layoutRepeaters(view))
        for (int i = 0; i < repeater->property("count").toInt(); ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
            rows << item;
        }
    ASSERT_EQ(rows.size(), int(qvSoundSlots.size()));
    const auto rowsKept = [&] {
        return std::all_of(rows.begin(), rows.end(), [](const QPointer<QQuickItem>& row) {
            return row && !row->property("label").toString().isEmpty();
        });
    };
    QQuickItem* slider = qv::test::drawnItem(view, QStringLiteral("sounds-volume"));
    ASSERT_TRUE(slider);
    const auto at = [slider](double value) {
        const qreal left = slider->property("leftPadding").toReal();
        const qreal available = slider->width() - left - slider->property("rightPadding").toReal();
        return slider->mapToScene(QPointF(left + available * value, slider->height() / 2)).toPoint();
    };
    QSignalSpy removed(panel->rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changedRows(panel->rows(), &QAbstractItemModel::dataChanged);
    QTest::mousePress(&window, Qt::LeftButton, {}, at(0.84));
    settle();
    for (int step = 1; step <= 6; ++step) {
        SCOPED_TRACE(step);
        QTest::mouseMove(&window, at(0.84 - 0.08 * step));
        settle();
        EXPECT_TRUE(rowsKept());
        EXPECT_LT(panel->shownVolume(), 0.84);
        EXPECT_EQ(panel->volumeText(), QStringLiteral("84 %")); // saved only when let go
    }
    QTest::mouseRelease(&window, Qt::LeftButton, {}, at(0.84 - 0.08 * 6));
    settle();
    EXPECT_TRUE(rowsKept());
    EXPECT_NEAR(sounds->volume(), 0.35, 0.026);
    EXPECT_EQ(panel->volumeText(), panel->sliderText());
    EXPECT_TRUE(temp.exists(QStringLiteral("sound-preferences.json")));
    EXPECT_EQ(removed.size(), 0);
    EXPECT_EQ(changedRows.size(), 0);
}

// The slots' names and the panel's own texts are in the interface language and follow its changes.
TEST_F(CustomSoundSettingsTest, SlotNamesFollowTheInterfaceLanguage)
{
    qv::test::TempAppFolder languageFolder;
    AppLanguage language{[&languageFolder]() -> QCoro::Task<QString> { co_return languageFolder.path(); }, clock};
    AppLanguage::setQmlInstance(&language);
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    CustomSoundSettingsModel shown(sounds.get(), {}, clock);
    QSignalSpy changed(&shown, &CustomSoundSettingsModel::changed);
    QSignalSpy relabelled(shown.rows(), &QAbstractItemModel::dataChanged);
    QSignalSpy rowsRemoved(shown.rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(shown.rows(), &QAbstractItemModel::modelReset);
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"en", "Friend request", "Screen share started"},
        {"de", "Freundschaftsanfrage", "Bildschirmfreigabe gestartet"},
        {"fr", "Demande d’ami", "Partage d’écran démarré"},
    };
    for (const auto& [code, friendRequest, screenShare] : cases) {
        awaitTask(language.setLanguage(QString::fromLatin1(code)));
        EXPECT_EQ(rowAt(shown, int(QvSound::friend_))[QStringLiteral("label")].toString(),
                  QString::fromUtf8(friendRequest)) << code;
        EXPECT_EQ(rowAt(shown, int(QvSound::screenStart))[QStringLiteral("label")].toString(),
                  QString::fromUtf8(screenShare)) << code;
    }
    EXPECT_GE(changed.size(), 3);
    // Relabelled in place, every row by at least two of the three changes, none of them taken out.
    EXPECT_GE(relabelled.size(), 2 * int(qvSoundSlots.size()));
    EXPECT_EQ(rowsRemoved.size() + reset.size(), 0);
}

// The panel drawn offscreen: the section's arrow and the import, listen and reset buttons are tinted pictures
// beside their words, never text symbols.
TEST_F(CustomSoundSettingsTest, TheButtonsAndTheArrowAreTintedPictures)
{
    QQmlEngine engine;
    QQuickWindow window;
    const std::unique_ptr<QObject> made = makePanelView(engine, window);
    ASSERT_TRUE(made);
    auto* view = qobject_cast<QQuickItem*>(made.get());
    const auto arrow = [&] {
        QQuickItem* image = qv::test::drawnItem(view, QStringLiteral("sounds-header-arrow"));
        return image ? image->property("source").toUrl().fileName() : QStringLiteral("<none>");
    };
    EXPECT_EQ(arrow(), "chevron-right.svg");
    panel->setExpanded(true);
    settle();
    EXPECT_EQ(arrow(), "chevron-down.svg");
    EXPECT_EQ(qv::test::symbolsIn(qv::test::drawnItem(view, QStringLiteral("sounds-header"))), QString());
    for (const char* name : {"sound-import-0", "sound-listen-0", "sounds-reset-all"}) {
        QQuickItem* button = qv::test::drawnItem(view, QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        EXPECT_TRUE(qv::test::drawsSvgPicture(button)) << name;
        EXPECT_EQ(qv::test::symbolsIn(button), QString()) << name;
    }
    EXPECT_EQ(qv::test::drawnItem(view, QStringLiteral("sound-listen-0"))->property("text").toString(), "Écouter");
}

// The slots' rows stand in a layout inside the panel's layout. Whatever a change does to them (a switch, the volume
// dragged or let go, every setting reset), a resize right after it, before any arranging pass, must read no row the
// change freed (freed memory poisoned: such a read crashes).
TEST_F(CustomSoundSettingsTest, ThePanelResizedRightAfterAChangeReadsNoFormerRow)
{
    qv::test::inFreshProcessWithFreedMemoryPoisoned([this] {
        QQmlEngine engine;
        QQuickWindow window;
        const std::unique_ptr<QObject> made = makePanelView(engine, window);
        ASSERT_TRUE(made);
        auto* view = qobject_cast<QQuickItem*>(made.get());
        window.show();
        panel->setExpanded(true);
        settle();
        const int slotCount = panel->rows()->rowCount();
        ASSERT_GT(slotCount, 3);
        const std::pair<const char*, std::function<void()>> changes[] = {
            {"a slot switched off", [this] { panel->setSlotEnabled(0, false); }},
            {"the volume dragged", [this] { panel->dragVolume(0.4); }},
            {"the volume let go", [this] { panel->endVolumeDrag(0.4); }},
            {"every setting reset", [this] { panel->resetAll(); }},
        };
        for (const auto& [name, change] : changes) {
            SCOPED_TRACE(name);
            EXPECT_EQ(qv::test::rowsAfterAResizeRightAfter(window, view, change), slotCount);
            settle();
        }
    });
}

// The sheet that holds the panel closes on Escape as on "Fermer", wherever the keyboard is inside it.
TEST_F(CustomSoundSettingsTest, TheSheetClosesOnEscape)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quorvane.Settings\nSoundSettingsSheet { width: 600; height: 500 }",
                      QUrl(QStringLiteral("qrc:/sound-settings-test/Sheet.qml")));
    std::unique_ptr<QObject> made(
        component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(panel.get())}}));
    ASSERT_TRUE(made) << qPrintable(component.errorString());
    QQuickWindow window;
    window.resize(600, 500);
    auto* sheet = qobject_cast<QQuickItem*>(made.get());
    sheet->setParentItem(window.contentItem());
    window.show();
    QSignalSpy closes(made.get(), SIGNAL(closeRequested()));
    settle();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(closes.count(), 1);
}

} // namespace
