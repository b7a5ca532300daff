#include "ui/servers/settings/server_settings_access.h"

#include "services/api/server_client.h"
#include "services/api/servers/servers_api.h"
#include "services/api/transport/account_binding.h"
#include "state/app_controller.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QTemporaryFile>

namespace {

// The side of a cropped avatar at most: a larger square is scaled down.
constexpr int kSettingsAvatarSide = 512;

// The centred square of the image, scaled down to the avatar size, as a PNG in a new temporary file.
std::optional<QString> settingsCenteredSquare(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    const int side = std::min(image.width(), image.height());
    QImage square = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    if (side > kSettingsAvatarSide)
        square = square.scaled(kSettingsAvatarSide, kSettingsAvatarSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/quorvane-avatar-XXXXXX.png"));
    file.setAutoRemove(false);
    if (!file.open())
        return std::nullopt;
    if (!square.save(&file, "PNG")) {
        file.remove();
        return std::nullopt;
    }
    return file.fileName();
}

} // namespace

ServerSettingsAccess ServerSettingsAccess::over(AppController& controller)
{
    QPointer<AppController> owner(&controller);
    ServerSettingsAccess access;
    access.memberId = [owner]() -> std::optional<qint64> {
        if (!owner || !owner->user())
            return std::nullopt;
        return owner->user()->id();
    };
    access.sessionGeneration = [owner] { return owner ? owner->server().transport().sessionGeneration() : qint64(-1); };
    access.channelThemesEnabled = [owner] { return owner && owner->channelThemesEnabled(); };
    access.memberProfile = [owner] {
        qv::Json profile = qv::Json::object();
        if (!owner || !owner->user())
            return profile;
        const QvUser& user = *owner->user();
        profile["username"] = qv::toStd(user.username());
        if (user.avatarPath())
            profile["avatar_path"] = qv::toStd(*user.avatarPath());
        if (!user.profileColor().isEmpty())
            profile["profile_color"] = qv::toStd(user.profileColor());
        return profile;
    };
    access.updateServer = [owner](qint64 server, QString name, QString description, std::optional<QString> icon,
                                  std::optional<QString> banner) -> QCoro::Task<void> {
        if (owner)
            co_await owner->updateServer(server, name, description, icon, banner);
    };
    access.deleteServer = [owner](qint64 server) -> QCoro::Task<void> {
        if (owner)
            co_await owner->deleteServer(server);
    };
    access.refreshMessages = [owner]() -> QCoro::Task<void> {
        if (owner)
            co_await owner->refreshMessages();
    };
    access.cropAvatar = [](QString path) -> QCoro::Task<std::optional<QString>> { co_return settingsCenteredSquare(path); };

    // Each bound request makes its binding over the controller's transport of that moment; a controller that
    // is gone refuses as an interrupted send.
    access.serverRoles = [owner](ServerAccountBound bound, qint64 server) -> QCoro::Task<qv::Json> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        AccountBinding binding(owner->server().transport(), bound.owner, bound.stillValid);
        ServersApi api(binding);
        co_return co_await api.serverRoles(server);
    };
    access.updateServerSettings = [owner](ServerAccountBound bound, qint64 server, qv::Json settings) -> QCoro::Task<void> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        AccountBinding binding(owner->server().transport(), bound.owner, bound.stillValid);
        ServersApi api(binding);
        co_await api.updateServerSettings(server, std::move(settings));
    };
    access.serverProfile = [owner](ServerAccountBound bound, qint64 server, qint64 user) -> QCoro::Task<qv::Json> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        AccountBinding binding(owner->server().transport(), bound.owner, bound.stillValid);
        ServersApi api(binding);
        co_return co_await api.serverProfile(server, user);
    };
    access.updateServerProfile = [owner](ServerAccountBound bound, qint64 server, std::optional<QString> name,
                                         std::optional<QString> bio, std::optional<QString> avatar) -> QCoro::Task<void> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        AccountBinding binding(owner->server().transport(), bound.owner, bound.stillValid);
        ServersApi api(binding);
        co_await api.updateServerProfile(server, name, bio, avatar);
    };
    access.uploadServerProfileAvatar = [owner](ServerAccountBound bound, qint64 server, QString path) -> QCoro::Task<QString> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        AccountBinding binding(owner->server().transport(), bound.owner, bound.stillValid);
        ServersApi api(binding);
        co_return co_await api.uploadServerProfileAvatar(server, path);
    };
    return access;
}
