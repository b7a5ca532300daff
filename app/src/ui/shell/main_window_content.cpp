/*
 * Gives the framework the root view's address and a builder that fills each window's content with
 * that view, its import path and the view-model.
 */
#include "ui/shell/main_window_content.h"

#include "paneweave/app_shell.h"

#include <QPointer>
#include <QQmlEngine>

namespace qv::shell {

QUrl quorvaneAppUrl()
{
    // The view declares the framework's shell: its type exists before anything reads the view.
    paneweave::registerPaneweaveQmlTypes();
    return QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Shell/QuorvaneApp.qml"));
}

paneweave::WindowBuilder quorvaneAppBuilder(RootViewModel* model)
{
    // A build can run long after this call: the QPointer turns null once the model is destroyed,
    // so the view gets null and not a dangling pointer.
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
