/*
 * Opens the profile and friend share dialogs from their QML files. The free functions and the QML
 * singletons all end in showProfileDialog, which needs a context object that belongs to a QML
 * engine and returns null when no dialog opens.
 */
#include "ui/profile/member_profile_opener.h"

#include "state/app_controller.h"
#include "ui/profile/favicon_image_provider.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace qv::profile {

namespace {

QvRoute* showProfileDialog(QObject* context, const char* file, const QVariantMap& properties)
{
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        return nullptr;
    // Done before the content is created, so the provider is there when the dialog first asks for
    // a picture.
    FaviconImageProvider::install(engine);
    auto* content = new QQmlComponent(
        engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Profile/") + QString::fromLatin1(file)));
    QvRoute* route = qvShowDialog(context, content, {}, properties);
    if (!route) {
        // Without a route nothing else owns the component, so its errors are logged and it is
        // deleted here.
        if (content->isError())
            qWarning() << content->errors();
        delete content;
        return nullptr;
    }
    // From here on the component is deleted together with the route.
    content->setParent(route);
    return route;
}

} // namespace

QvRoute* showMemberProfile(QObject* context, AppController* controller, qint64 userId, std::optional<qint64> serverId,
                           QQmlComponent* avatar)
{
    if (userId <= 0)
        return nullptr;
    // The flag travels beside the number because QML receives 0 both for no server and for a
    // server id of 0.
    return showProfileDialog(context, "MemberProfileDialog.qml",
                             {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(controller)},
                              {QStringLiteral("userId"), userId},
                              {QStringLiteral("hasServer"), serverId.has_value()},
                              {QStringLiteral("serverId"), serverId.value_or(0)},
                              {QStringLiteral("avatar"), QVariant::fromValue<QObject*>(avatar)}});
}

QvRoute* showFriendShareDialog(QObject* context, const QString& username)
{
    return showProfileDialog(context, "FriendShareDialog.qml", {{QStringLiteral("username"), username}});
}

QvRoute* MemberProfileOpener::show(QObject* context, QObject* controller, qint64 userId, qint64 serverId,
                                   QQmlComponent* avatar)
{
    // QML cannot pass an absent number, so 0 or less becomes none here: 7 stays 7, 0 opens without
    // a server.
    return showMemberProfile(context, qobject_cast<AppController*>(controller), userId,
                             serverId > 0 ? std::optional<qint64>(serverId) : std::nullopt, avatar);
}

QvRoute* FriendShareOpener::show(QObject* context, const QString& username)
{
    return showProfileDialog(context, "FriendShareDialog.qml", {{QStringLiteral("username"), username}});
}

} // namespace qv::profile
