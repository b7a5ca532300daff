/*
 * Opens the account dialogs for the signed-in member and carries an accepted deletion through to
 * the local sign-out. Each entry reads the current `AccountToolsAccess` and tests its optional
 * functions before calling them. Both the feature dialogs and the deletion go through
 * `openAccountDialog`, which ties the QML component to the route it produced. The deletion then
 * waits for the route's result and compares the member and session with those it started from
 * before signing out.
 */
#include "ui/account/account_controls.h"

#include "core/app_version.h"
#include "core/detached_task.h"
#include "core/json.h"
#include "core/log.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "ui/account/account_tools_access.h"
#include "ui/foundation/qv_foundation.h"
#include "ui/foundation/qv_navigator.h"

#include <QJSValue>
#include <QPointer>
#include <QtQml/qqml.h>
#include <QQmlComponent>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace qv::account {

namespace {

const QString kFeatureDialog = QStringLiteral("qrc:/qt/qml/Quorvane/Account/AccountFeatureDialog.qml");
const QString kDeletionDialog = QStringLiteral("qrc:/qt/qml/Quorvane/Account/AccountDeletionDialog.qml");
const QString kStickerPicker = QStringLiteral("qrc:/qt/qml/Quorvane/Conversations/pickers/StickerPicker.qml");

// Opens `url` as an account dialog over `context` with `properties`; the component lives with the route.
QvRoute* openAccountDialog(QObject* context, const QString& url, const QVariantMap& properties)
{
    const AccountToolsAccess& access = AccountToolsAccess::current();
    QQmlEngine* engine = qmlEngine(context);
    // An object that no QML engine created has no engine to build the dialog with.
    if (!engine)
        return nullptr;
    return conversations::showAccountDialog(context, access.dialogs, [context, engine, url, properties]() -> QvRoute* {
        auto* component = new QQmlComponent(engine, QUrl(url), QQmlComponent::PreferSynchronous);
        // The result is tested at once, so a component that is still loading is given up just like
        // one with errors.
        if (!component->isReady()) {
            qCWarning(lcUi) << "account dialog" << url << component->errorString();
            delete component;
            return nullptr;
        }
        QVariantMap options{{QStringLiteral("properties"), properties}};
        QvRoute* route = QvFoundation::create(nullptr, nullptr)->showDialog(context, component, options);
        // The route becomes the component's owner, so it lasts as long as the dialog; without a
        // route nobody else would free it.
        if (route)
            component->setParent(route);
        else
            delete component;
        return route;
    });
}

} // namespace

AccountTools& AccountTools::instance()
{
    // Allocated once and never deleted, so no destructor runs at exit while QML may still refer to
    // it.
    static auto* tools = new AccountTools;
    return *tools;
}

AccountTools* AccountTools::create(QQmlEngine*, QJSEngine*)
{
    AccountTools* tools = &instance();
    // Without this the QML engine could take ownership and delete the object that `instance` keeps
    // handing out.
    QQmlEngine::setObjectOwnership(tools, QQmlEngine::CppOwnership);
    return tools;
}

int AccountTools::panelHeight(double windowHeight)
{
    // The window height less 210, kept within 180 and 650: 1000 gives 790 and so 650, 700 gives
    // 490, and 300 gives 90 and so 180.
    return std::clamp(int(std::lround(windowHeight)) - 210, 180, 650);
}

QVariantMap AccountTools::diagnostics(double windowWidth, double windowHeight)
{
    // Kept in this order when it becomes the report's JSON (QVariantMap sorts; the form orders them again).
    return {{QStringLiteral("version"), QString::fromLatin1(qv::kInstalledVersion)},
            {QStringLiteral("os"), QStringLiteral("Windows")},
            {QStringLiteral("appRoute"), QStringLiteral("settings")},
            {QStringLiteral("view"), QStringLiteral("settings")},
            {QStringLiteral("width"), qint64(std::llround(windowWidth))},
            {QStringLiteral("height"), qint64(std::llround(windowHeight))}};
}

bool AccountTools::signedIn() const
{
    const AccountToolsAccess& access = AccountToolsAccess::current();
    return access.member && access.member().has_value();
}

QvRoute* AccountTools::openFeature(QObject* context, const QString& feature, double windowWidth, double windowHeight)
{
    const AccountToolsAccess& access = AccountToolsAccess::current();
    const std::optional<qint64> member = access.member ? access.member() : std::nullopt;
    if (!member)
        return nullptr;
    // The sticker picker takes the controller alone, which is null when the access offers none;
    // the other features share one dialog.
    if (feature == u"stickers") {
        QObject* controller = access.controller ? access.controller() : nullptr;
        return openAccountDialog(context, kStickerPicker, {{QStringLiteral("controller"), QVariant::fromValue(controller)}});
    }
    // Any feature name other than "devices" opens the bug report, so an unknown name still shows a
    // dialog.
    return openAccountDialog(context, kFeatureDialog,
                             {{QStringLiteral("feature"), feature == u"devices" ? feature : QStringLiteral("bugs")},
                              {QStringLiteral("memberId"), *member},
                              {QStringLiteral("isAdmin"), access.memberIsAdmin && access.memberIsAdmin()},
                              {QStringLiteral("diagnostics"), diagnostics(windowWidth, windowHeight)},
                              {QStringLiteral("panelHeight"), panelHeight(windowHeight)}});
}

void AccountTools::openDeletion(QObject* context)
{
    startQuietly(deletion(context), "account deletion", lcUi());
}

QCoro::Task<void> AccountTools::deletion(QObject* context)
{
    // Copied rather than referenced, because its functions are called again after the wait, when
    // the current access may have been replaced.
    const AccountToolsAccess access = AccountToolsAccess::current();
    const std::optional<qint64> member = access.member ? access.member() : std::nullopt;
    if (!member)
        co_return;
    // Read before the dialog opens, so a session change during the wait shows up as a different
    // number.
    const qint64 generation = access.sessionGeneration ? access.sessionGeneration() : 0;
    // The navigator and the route can both be destroyed while the dialog is up; these pointers
    // then become null instead of dangling.
    QPointer<QvNavigator> messages = QvNavigator::of(context);
    QPointer<QvRoute> route = openAccountDialog(context, kDeletionDialog, {{QStringLiteral("memberId"), *member}});
    if (!route)
        co_return;
    QCoro::Task<std::optional<QVariant>> closing = route->result();
    const std::optional<QVariant> closed = co_await std::move(closing);
    // An empty result means the dialog went away without a value, so the account is left signed
    // in.
    if (!closed)
        co_return;
    // The dialog closes with the server's reply only when the deletion was accepted.
    QVariant value = *closed;
    // An object passed from QML can arrive wrapped as a JavaScript value; it is unwrapped so the
    // map test below sees its real type.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    if (value.typeId() != QMetaType::QVariantMap)
        co_return;
    // Accepted by the server: sign out here only while nothing else changed the account or the session.
    const std::optional<qint64> now = access.member ? access.member() : std::nullopt;
    // Only a different member stops here: 7 becoming 9 returns, while nobody signed in goes on to
    // the generation test.
    if (now && *now != *member)
        co_return;
    if (access.sessionGeneration && access.sessionGeneration() != generation)
        co_return;
    if (access.logout) {
        QCoro::Task<void> signingOut = access.logout(true);
        co_await std::move(signingOut);
    }
    // A missing key gives an invalid variant, so the notice needs a real boolean true, and a
    // navigator that outlived the sign-out.
    const QVariant pending = value.toMap().value(QStringLiteral("media_cleanup_pending"));
    if (messages && pending.typeId() == QMetaType::Bool && pending.toBool())
        messages->showNotice(AppLanguage::current().text(QStringLiteral(
                                 QV_TR_KEY("Compte et messages supprimés. Certains fichiers restent à nettoyer : contactez l’assistance."))),
                             4000);
}

void AccountTools::signOutEndedSession()
{
    const AccountToolsAccess& access = AccountToolsAccess::current();
    if (access.logout)
        startQuietly(access.logout(false), "sign-out of an ended session", lcUi());
}

} // namespace qv::account
