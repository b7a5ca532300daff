/*
 * Loads one member's profile for the dialog and opens that dialog. The opener passes the
 * controller and the ids to the dialog's QML as initial properties, and a model holding them
 * starts a coroutine on load(). The reply is turned into a plain map of display values, and one
 * shared signal tells QML to read all properties again. Requests can overlap or outlive the model,
 * the controller or the signed-in member, so each checks on its return that it still counts before
 * it writes anything.
 */
#include "ui/conversations/profile/member_profile.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/account/account_api.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "services/media/media_image_provider.h"
#include "state/app_controller.h"
#include "ui/foundation/qv_navigator.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace qv::conversations {

namespace {

// An empty value counts like a missing one, so both give the fallback.
QString memberProfileText(const qv::Json& profile, const char* key, const QString& fallback = {})
{
    const QString value = models::textOf(profile, key);
    return value.isEmpty() ? fallback : value;
}

} // namespace

MemberProfileModel::MemberProfileModel(QObject* parent) : QObject(parent) {}

QObject* MemberProfileModel::controllerObject() const
{
    return _controller.data();
}

void MemberProfileModel::setControllerObject(QObject* controller)
{
    // An object of another type becomes null, and load() then does nothing. The QPointer also
    // turns null when the controller is destroyed.
    _controller = qobject_cast<AppController*>(controller);
    emit changed();
}

// Stores the id only; nothing is requested until load() is called. A reply already under way for
// the former id is dropped by the check in loadFrom().
void MemberProfileModel::setUserId(qint64 id)
{
    if (_userId == id)
        return;
    _userId = id;
    emit changed();
}

void MemberProfileModel::setServerId(qint64 id)
{
    if (_serverId == id)
        return;
    _serverId = id;
    emit changed();
}

QVariantMap MemberProfileModel::profileView(const qv::Json& profile, const std::function<QUrl(QString)>& media)
{
    // Worked out first because the handle falls back to it: username "camille" without a
    // global_username gives "camille" for both, and a record with neither shows the translated
    // "Membre" twice.
    const QString name = memberProfileText(profile, "username", AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Membre"))));
    // Gives an empty URL when the record has no path or no `media` function was passed, so the
    // dialog can test for a missing picture.
    const auto picture = [&](const char* key) {
        const QString path = models::textOf(profile, key);
        return path.isEmpty() || !media ? QUrl() : media(path);
    };
    return QVariantMap{
        {QStringLiteral("name"), name},
        {QStringLiteral("handle"), memberProfileText(profile, "global_username", name)},
        {QStringLiteral("color"), memberProfileText(profile, "profile_color", QStringLiteral("#7e8ee7"))},
        {QStringLiteral("presence"), memberProfileText(profile, "presence_status", QStringLiteral("offline"))},
        {QStringLiteral("customStatus"), memberProfileText(profile, "custom_status")},
        {QStringLiteral("pronouns"), memberProfileText(profile, "pronouns")},
        {QStringLiteral("bio"), memberProfileText(profile, "bio")},
        {QStringLiteral("avatar"), picture("avatar_path")},
        {QStringLiteral("banner"), picture("banner_path")},
    };
}

void MemberProfileModel::load()
{
    if (!_controller || _userId <= 0)
        return;
    // Each load takes the next number. After two quick calls, numbered 1 and 2, the reply to 1
    // finds _sequence at 2 and is dropped, whichever arrives first.
    startQuietly(loadFrom(++_sequence), "member profile", lcUi());
}

QCoro::Task<void> MemberProfileModel::loadFrom(int sequence)
{
    // The model or the controller may be destroyed while the request is suspended, so weak
    // pointers and copies of the ids are taken before the first co_await.
    const QPointer<MemberProfileModel> self(this);
    const QPointer<AppController> controller = _controller;
    const qint64 userId = _userId;
    const std::optional<qint64> serverId = _serverId > 0 ? std::optional<qint64>(_serverId) : std::nullopt;
    // The former profile stays in place during a reload, and also after a failed one; only the
    // error is cleared here.
    _loading = true;
    _error.clear();
    emit changed();
    // Bound to the member who opened the dialog: once another member signs in, the reply is never shown.
    std::unique_ptr<AccountBinding> binding;
    if (controller->user()) {
        const qint64 member = controller->user()->id();
        // Compares the member signed in at the time of the check with the id copied now, so a
        // sign-out or a change of member both end the binding.
        binding = std::make_unique<AccountBinding>(controller->server().transport(), member, [controller, member] {
            return controller && controller->user() && controller->user()->id() == member;
        });
    }
    // The channel may refer to the binding, which therefore stays in the coroutine's frame until
    // the reply has been handled. The cast gives both branches one type.
    ApiChannel& channel = binding ? static_cast<ApiChannel&>(*binding) : controller->server().transport();
    AccountApi account(channel);
    QString failure;
    qv::Json found;
    try {
        found = co_await account.profile(userId, serverId);
    } catch (const QvApiException& error) {
        failure = error.message();
    }
    // `self` is tested first because the later tests read through it. Past this point the model is
    // alive and its members can be written directly.
    if (!self || !controller || sequence != self->_sequence || userId != self->_userId ||
        (binding && !binding->stillBound()))
        co_return;
    _loading = false;
    _error = failure;
    if (failure.isEmpty()) {
        // A raw pointer is enough: profileView() calls the function before it returns, and nothing
        // suspends in between.
        AppController* owner = controller.data();
        _profile = profileView(found, [owner](QString path) {
            return qvMediaImageProvider(owner->server().transport(), path);
        });
    }
    emit changed();
}

QvRoute* showMemberProfile(QObject* context, AppController* controller, qint64 userId, std::optional<qint64> serverId,
                           QQmlComponent* avatar)
{
    // qmlEngine() gives null for an object that no QML engine knows, and the component below
    // cannot be made without one.
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (userId <= 0 || !engine)
        return nullptr;
    auto* content = new QQmlComponent(
        engine, QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Conversations/profile/MemberProfileDialog.qml")));
    // A missing server scope travels as 0, which the model turns back into no server id.
    QvRoute* route = qvShowDialog(context, content, {},
                                  {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(controller)},
                                   {QStringLiteral("userId"), userId},
                                   {QStringLiteral("serverId"), serverId && *serverId > 0 ? *serverId : 0},
                                   {QStringLiteral("avatar"), QVariant::fromValue<QObject*>(avatar)}});
    // Without a route nothing owns the component, so it is deleted here.
    if (!route) {
        delete content;
        return nullptr;
    }
    // The route becomes the owner, so the component lives as long as the dialog made from it.
    content->setParent(route);
    return route;
}

QvRoute* MemberProfileOpener::show(QObject* context, QObject* controller, qint64 userId, qint64 serverId,
                                   QQmlComponent* avatar)
{
    // QML has no optional, so 0 or less stands for no server. A controller of another type is
    // passed on as null.
    return showMemberProfile(context, qobject_cast<AppController*>(controller), userId,
                             serverId > 0 ? std::optional<qint64>(serverId) : std::nullopt, avatar);
}

} // namespace qv::conversations
