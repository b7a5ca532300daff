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

    QVariantMap row(QvSound slot) const { return panel->rows().at(int(slot)).toMap(); }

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

    qv::FakeClock clock;
    qv::test::TempAppFolder temp;
    qv::prefs::FixedFolder folder;
    qv::test::FakeAudioPlayers players;
    std::unique_ptr<SoundService> sounds;
    std::unique_ptr<CustomSoundSettingsModel> panel;
    qv::SharedFuture<void> pickHeld;
    std::optional<QString> picked;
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

// The slots' names and the panel's own texts are in the interface language and follow its changes.
TEST_F(CustomSoundSettingsTest, SlotNamesFollowTheInterfaceLanguage)
{
    qv::test::TempAppFolder languageFolder;
    AppLanguage language{[&languageFolder]() -> QCoro::Task<QString> { co_return languageFolder.path(); }, clock};
    AppLanguage::setQmlInstance(&language);
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    const CustomSoundSettingsModel shown(sounds.get(), {}, clock);
    QSignalSpy changed(&shown, &CustomSoundSettingsModel::changed);
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"en", "Friend request", "Screen share started"},
        {"de", "Freundschaftsanfrage", "Bildschirmfreigabe gestartet"},
        {"fr", "Demande d’ami", "Partage d’écran démarré"},
    };
    for (const auto& [code, friendRequest, screenShare] : cases) {
        awaitTask(language.setLanguage(QString::fromLatin1(code)));
        const QVariantList rows = shown.rows();
        EXPECT_EQ(rows.at(int(QvSound::friend_)).toMap()[QStringLiteral("label")].toString(),
                  QString::fromUtf8(friendRequest)) << code;
        EXPECT_EQ(rows.at(int(QvSound::screenStart)).toMap()[QStringLiteral("label")].toString(),
                  QString::fromUtf8(screenShare)) << code;
    }
    EXPECT_GE(changed.size(), 3);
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

// Every change of the panel (a switch, the volume dragged, a reset) builds the slots' rows again, and they stand
// in a layout inside the panel's layout. A resize right after a change, with the former rows freed and before
// any arranging pass, must read none of them (freed memory poisoned: such a read crashes).
TEST_F(CustomSoundSettingsTest, ThePanelResizedRightAfterItsRowsAreBuiltAgainReadsNoFormerRow)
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
        const int slotCount = int(panel->rows().size());
        ASSERT_GT(slotCount, 3);
        const std::pair<const char*, std::function<void()>> changes[] = {
            {"a slot switched off", [this] { panel->setSlotEnabled(0, false); }},
            {"the volume dragged", [this] { panel->dragVolume(0.4); }},
            {"the volume let go", [this] { panel->endVolumeDrag(0.4); }},
            {"every setting reset", [this] { panel->resetAll(); }},
        };
        for (const auto& [name, change] : changes) {
            SCOPED_TRACE(name);
            QSignalSpy rebuilt(panel.get(), &CustomSoundSettingsModel::changed);
            EXPECT_EQ(qv::test::rowsAfterAResizeRightAfter(window, view, change), slotCount);
            EXPECT_FALSE(rebuilt.isEmpty()); // at once, in the change itself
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
