/*
 * Looks up a QML component among the navigator's direct children by object name and builds it on
 * the first request, so later calls reuse the same object.
 */
#include "ui/shell/shell_components.h"

#include "core/log.h"
#include "ui/foundation/qv_navigator.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace qv::shell {

QQmlComponent* shellComponent(QvNavigator* navigator, const QString& fileName)
{
    QQmlEngine* engine = navigator ? qmlEngine(navigator) : nullptr;
    if (!engine) {
        return nullptr;
    }
    const QString name = QStringLiteral("shell-component:") + fileName;
    if (auto* made = navigator->findChild<QQmlComponent*>(name, Qt::FindDirectChildrenOnly)) {
        return made;
    }
    // With the navigator as parent, the component is found by the search above and dies with it. A
    // file with errors is cached too, so its warning is logged once.
    auto* component = new QQmlComponent(engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Shell/") + fileName), navigator);
    component->setObjectName(name);
    if (component->isError()) {
        qCWarning(lcUi) << fileName << component->errorString();
    }
    return component;
}

} // namespace qv::shell
