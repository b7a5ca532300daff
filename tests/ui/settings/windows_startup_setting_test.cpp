// The start-with-the-system switch: the host's value read once, changes handed to the host, its failures
// shown with the switch left on its previous value, and answers that arrive after the panel went.
#include "ui/settings/windows_startup_setting_model.h"

#include "core/shared_future.h"

#include "quorvane_engine/binary_messenger.h"
#include "quorvane_engine/fake_engine.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The texts name the system the client runs on.
const QString systemName = QString::fromUtf8(qv::systemName(qv::kDesktopSystem));
const QString readError = QStringLiteral("Impossible de lire le réglage de démarrage %1.").arg(systemName);
const QString refused = QStringLiteral("%1 a refusé la modification du démarrage automatique.").arg(systemName);

// A host whose answers the test releases.
struct HeldHost {
    qv::SharedFuture<bool> read;
    qv::SharedFuture<void> write;
    std::vector<bool> writes;

    WindowsStartupSwitch host()
    {
        WindowsStartupSwitch s;
        s.isEnabled = [this]() -> QCoro::Task<bool> {
            qv::SharedFuture<bool> answer = read;
            co_return co_await answer;
        };
        s.setEnabled = [this](bool value) -> QCoro::Task<void> {
            writes.push_back(value);
            qv::SharedFuture<void> answer = write;
            co_await answer;
        };
        return s;
    }
};

std::exception_ptr failure()
{
    return std::make_exception_ptr(std::runtime_error("startup_registry_error"));
}

} // namespace

TEST(WindowsStartupSettingTest, ReadsOnceThenHandsEachChangeToTheHost)
{
    HeldHost host;
    WindowsStartupSettingModel model(host.host());
    EXPECT_TRUE(model.loading());
    EXPECT_EQ(model.line(), QStringLiteral("Vérification du réglage %1…").arg(systemName));
    model.setEnabled(false);  // disabled while loading
    EXPECT_TRUE(host.writes.empty());
    host.read.setValue(true);
    EXPECT_FALSE(model.loading());
    EXPECT_TRUE(model.enabled());
    EXPECT_EQ(model.line(), QStringLiteral("Vous pourrez toujours quitter complètement depuis l’icône près de l’horloge."));

    model.setEnabled(false);
    EXPECT_EQ(host.writes, std::vector<bool>{false});
    EXPECT_TRUE(model.loading());
    EXPECT_TRUE(model.enabled());  // the switch moves only once the host took it
    host.write.setValue();
    EXPECT_FALSE(model.loading());
    EXPECT_FALSE(model.enabled());
    EXPECT_TRUE(model.error().isEmpty());

    host.write = {};
    model.setEnabled(true);
    host.write.setException(failure());
    EXPECT_FALSE(model.enabled());
    EXPECT_EQ(model.error(), refused);
    // The next change clears the message.
    host.write = {};
    model.setEnabled(true);
    EXPECT_TRUE(model.error().isEmpty());
    host.write.setValue();
    EXPECT_TRUE(model.enabled());
}

TEST(WindowsStartupSettingTest, AnswersAfterThePanelWentChangeNothing)
{
    HeldHost host;
    auto model = std::make_unique<WindowsStartupSettingModel>(host.host());
    model.reset();
    host.read.setValue(true);  // no crash, nothing left to change

    host.read = {};
    host.read.setValue(false);
    model = std::make_unique<WindowsStartupSettingModel>(host.host());
    model->setEnabled(true);
    model.reset();
    host.write.setException(failure());
    EXPECT_EQ(host.writes, std::vector<bool>{true});
}

// With no handler on the host's channel every call fails: the switch ends off with the read error, and
// switching it on shows the refusal and returns to off — also in the panel itself.
TEST(WindowsStartupSettingTest, AHostWithoutTheChannelLeavesTheSwitchOff)
{
    QvEngineProperties properties{};
    properties.struct_size = sizeof properties;
    QvEngineRef engineRef = QvEngineCreate(&properties);
    {
        quorvane::engine::EngineMessenger application(QvEngineGetApplicationMessenger(engineRef));
        auto* model = new WindowsStartupSettingModel(WindowsStartupSwitch::over(&application));
        QvFakeEngineRunPending(engineRef);
        QCoreApplication::processEvents();
        EXPECT_FALSE(model->loading());
        EXPECT_FALSE(model->enabled());
        EXPECT_EQ(model->error(), readError);

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("startupModel"), model);
        QQmlComponent component(&engine);
        component.setData("import Quorvane.Settings\nWindowsStartupSetting { model: startupModel; width: 400 }",
                          QUrl(QStringLiteral("qrc:/startup-test/Root.qml")));
        std::unique_ptr<QObject> panel(component.create());
        ASSERT_TRUE(panel) << component.errorString().toStdString();
        auto* toggle = panel->findChild<QQuickItem*>(QStringLiteral("startup-switch"));
        auto* error = panel->findChild<QQuickItem*>(QStringLiteral("startup-error"));
        ASSERT_TRUE(toggle && error);
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->property("text").toString(), readError);

        QMetaObject::invokeMethod(toggle, "toggle");
        QMetaObject::invokeMethod(toggle, "toggled");
        EXPECT_FALSE(toggle->isEnabled());  // while the host is asked
        QvFakeEngineRunPending(engineRef);
        QCoreApplication::processEvents();
        EXPECT_EQ(error->property("text").toString(), refused);
        EXPECT_FALSE(toggle->property("checked").toBool());
        EXPECT_TRUE(toggle->isEnabled());
        panel.reset();
        delete model;
    }
    QvEngineDestroy(engineRef);
}

TEST(WindowsStartupSettingTest, WithoutAHostEveryCallFails)
{
    WindowsStartupSettingModel model(WindowsStartupSwitch::over(nullptr));
    EXPECT_EQ(model.error(), readError);
    model.setEnabled(true);
    EXPECT_EQ(model.error(), refused);
    EXPECT_FALSE(model.enabled());
}
