#include "ui/shell/main_window_content.h"

#include "paneweave/app_shell.h"

#include <QPointer>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

// The home frame opens the sound screens of this module.
Q_IMPORT_QML_PLUGIN(Quorvane_CallsPlugin)
// The bell and the notification centre's dialog.
Q_IMPORT_QML_PLUGIN(Quorvane_NotificationsPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_RoomsPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_ConversationsPlugin)
// The server workspace of section 0.
Q_IMPORT_QML_PLUGIN(Quorvane_ServersPlugin)
// The community screens: the server tag editor and the tag badges.
Q_IMPORT_QML_PLUGIN(Quorvane_CommunitiesPlugin)
// The member profile, the friend QR code and the member report.
Q_IMPORT_QML_PLUGIN(Quorvane_ProfilePlugin)
// The account tools the settings open: devices, account deletion, bug reports.
Q_IMPORT_QML_PLUGIN(Quorvane_AccountPlugin)

namespace qv::shell {

QUrl quorvaneAppUrl()
{
    // The view declares the framework's shell: its type exists before anything reads the view.
    paneweave::registerPaneweaveQmlTypes();
    return QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Shell/QuorvaneApp.qml"));
}

paneweave::WindowBuilder quorvaneAppBuilder(RootViewModel* model)
{
    const QPointer<RootViewModel> kept(model);
    return [kept](const paneweave::BuildContext& context, qint64) {
        if (context.qmlEngine) {
            context.qmlEngine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        }
        paneweave::ViewContent content;
        content.source = quorvaneAppUrl();
        content.properties.insert(QStringLiteral("model"), QVariant::fromValue<QObject*>(kept.data()));
        return content;
    };
}

} // namespace qv::shell
