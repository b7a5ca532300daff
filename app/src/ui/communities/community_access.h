#pragma once
// What the community screens (the feature editor, the server tag badge and its preview) use of the
// application: the signed-in member and the session generation, one server action, the community media
// upload, the full refresh, the server selection, the file dialog and the media addresses. Start-up builds it
// over the controller (`over`); tests give functions of their own.
#include "core/clock.h"
#include "core/json.h"
#include "services/media/audio_player.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

class AppController;

namespace qv::communities {

struct CommunityAccess
{
    // The signed-in member, none while signed out; the server client's session generation.
    std::function<std::optional<qint64>()> memberId;
    std::function<qint64()> sessionGeneration;
    // One server action with exactly these fields (the caller adds "expected_user_id"); the reply map.
    std::function<QCoro::Task<Json>(QString action, Json fields)> action;
    // Uploads a community file (an entrance sound when `audio`, else a server tag icon) for `owner`; the
    // stored media path.
    std::function<QCoro::Task<QString>(QString path, bool audio, qint64 owner)> uploadMedia;
    std::function<QCoro::Task<void>()> refreshAll;
    std::function<QCoro::Task<void>(qint64 serverId)> selectServer;
    // The member's pick in the file dialog filtered to these extensions: one entry per picked file, its local
    // path or none when it has none; empty when nothing was picked.
    std::function<QCoro::Task<std::vector<std::optional<QString>>>(QStringList extensions)> pickFiles;
    // A media path as a plain network address, and as the image provider's address (signed-in media).
    std::function<QString(QString path)> mediaAddress;
    std::function<QString(QString path)> mediaImage;
    // The server's base address (the origin entrance sounds are previewed from), the audio players of the
    // entrance sound's duration probe and preview, and the clock of their time limits and stop timer.
    std::function<QUrl()> serverBase;
    qv::media::AudioPlayerFactory players;
    qv::Clock* clock = nullptr;
    // Advertisements: the listed entries, the content-audiences capability and the member's servers (maps with
    // "id", "name", "is_official"); the controller's operations (each reloads the list); the image picker
    // (none when cancelled); the default browser.
    std::function<std::vector<Json>()> advertisements;
    std::function<bool()> contentAudiences;
    std::function<std::vector<Json>()> servers;
    std::function<QCoro::Task<void>(qint64 id)> recordAdvertisementView;
    std::function<QCoro::Task<void>(Json fields)> createAdvertisement;
    std::function<QCoro::Task<void>(qint64 id, Json fields)> updateAdvertisement;
    std::function<QCoro::Task<void>(qint64 id)> deleteAdvertisement;
    std::function<QCoro::Task<QString>(QString path, bool banner)> uploadAdvertisementMedia;
    std::function<QCoro::Task<std::optional<QString>>()> pickImage;
    std::function<bool(const QUrl& address)> openExternal;
    // Calls `onChange` whenever the member or the session may have changed, until `receiver` is destroyed.
    std::function<void(QObject* receiver, std::function<void()> onChange)> watch;

    static CommunityAccess over(AppController* controller);
    // The access the screens made by QML use; start-up sets it once, tests their own.
    static void setDefault(CommunityAccess access);
    static const CommunityAccess& defaultAccess();
};

// The member and session generation a dialog opened under: its requests go, and their replies count, only
// while both still hold.
class CommunityAccountPin
{
public:
    // Takes the member (0 when signed out) and the session generation of now.
    void take(const CommunityAccess& access);
    bool holds(const CommunityAccess& access) const;
    qint64 member() const { return _member; }

private:
    qint64 _member = 0;
    qint64 _generation = 0;
};

// A dialog leaves at the first change of member or session it hears of: `leave` runs after the current frame
// when `gone` is true at the change and still then, until `receiver` is destroyed.
void leaveOnAccountChange(QObject* receiver, const CommunityAccess& access, std::function<bool()> gone,
                          std::function<void()> leave);

// A failure of a screen's own checks (a file too large, a sound too long): its text is shown as it is.
struct CommunityCheckFailure : std::runtime_error
{
    explicit CommunityCheckFailure(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The text a member reads for a failure: the server's message, a check's own text, the time-out text; any
// other failure (a file system or player error, whose text may hold local paths) is the generic text with
// its detail redacted.
QString communityFailureText(std::exception_ptr failure);

} // namespace qv::communities
