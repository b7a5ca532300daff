// The application's QML modules are static libraries without plug-ins: linking a module's library is what
// makes it importable, and the QML engine registers its C++ types at the module's first import. This
// executable links every module of the application, as the application library does.
#include <QJsonObject>
#include <QPluginLoader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStaticPlugin>
#include <QtQml/private/qqmlmetatype_p.h>
#include <QtQml/qqml.h>

#include <gtest/gtest.h>

#include <memory>

#include "support/fresh_process.h"

namespace {

// Each module of the application with one of its C++ types, as QML names it (the notifications module has
// QML documents only).
struct AppQmlModuleType {
    const char* uri;
    const char* type;
};
constexpr AppQmlModuleType kAppQmlModules[] = {
    {"Quorvane.L10n", "AppLanguage"},
    {"Quorvane.Foundation", "AppMotionScope"},
    {"Quorvane.Settings", "UpdateSettingsPanelModel"},
    {"Quorvane.Shell", "HomeLook"},
    {"Quorvane.Calls", "CallOverlays"},
    {"Quorvane.Notifications", nullptr},
    {"Quorvane.Rooms", "RoomScreens"},
    {"Quorvane.Conversations", "ComposerLook"},
    {"Quorvane.Servers", "ServerScreens"},
    {"Quorvane.Communities", "AdvertisingPageState"},
    {"Quorvane.Profile", "FriendQrCode"},
    {"Quorvane.Account", "AccountTools"},
    {"Quorvane.Study", "StudyFormState"},
};

// Whether anything of the module is registered yet. (qmlTypeId would make the module's entry, and the
// engine registers a module's declared types at its import only while it has none.)
bool appQmlModuleKnown(const AppQmlModuleType& module)
{
    return QQmlMetaType::typeModule(QString::fromLatin1(module.uri), QTypeRevision::fromMajorVersion(1)) != nullptr;
}

// Creates a document that imports `uris`; the errors, empty when it loaded.
QString appQmlImportErrors(QQmlEngine& engine, const QStringList& uris)
{
    QByteArray source;
    for (const QString& uri : uris)
        source += "import " + uri.toUtf8() + "\n";
    source += "import QtQml\nQtObject {}\n";
    QQmlComponent component(&engine);
    component.setData(source, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/ModulesTest.qml")));
    const std::unique_ptr<QObject> object(component.create());
    return object ? QString() : component.errorString();
}

// Every plug-in look-up in the process (the accessibility layer's at each item it meets, the image reader's,
// the QML imports') parses the metadata of every static plug-in again: the application adds none.
TEST(QmlModules, NoneOfTheApplicationsModulesIsAStaticPlugin)
{
    for (const QStaticPlugin& plugin : QPluginLoader::staticPlugins()) {
        const QString className = plugin.metaData().value(QStringLiteral("className")).toString();
        EXPECT_FALSE(className.startsWith(QStringLiteral("Quorvane"))) << className.toStdString();
    }
}

// Nothing of a module is registered before it is imported (registering all at start would cost every start
// the types of screens it does not show); an import registers that module's types alone, and every module
// imports with its C++ types from the library linked.
TEST(QmlModules, AModulesTypesAreRegisteredAtItsFirstImport)
{
    qv::test::inFreshProcess([] {
        for (const AppQmlModuleType& module : kAppQmlModules)
            EXPECT_FALSE(appQmlModuleKnown(module)) << module.uri;
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));

        EXPECT_EQ(appQmlImportErrors(engine, {QStringLiteral("Quorvane.L10n")}), QString());
        for (const AppQmlModuleType& module : kAppQmlModules) {
            EXPECT_EQ(appQmlModuleKnown(module), QByteArrayView(module.uri) == "Quorvane.L10n") << module.uri;
        }

        QStringList every;
        for (const AppQmlModuleType& module : kAppQmlModules)
            every << QString::fromLatin1(module.uri);
        EXPECT_EQ(appQmlImportErrors(engine, every), QString());
        for (const AppQmlModuleType& module : kAppQmlModules) {
            if (module.type) {
                EXPECT_GE(qmlTypeId(module.uri, 1, 0, module.type), 0) << module.uri;
            }
        }
    });
}

} // namespace
