#pragma once
// What the call dock shows for one state of the call engine: its size, header, tiles and both control bars,
// as plain maps for QML. The state is copied out of the engine first, so the whole view is a pure function
// of it.
#include "core/json.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace qv::calls {

struct DockState
{
    double windowWidth = 1280;
    double windowHeight = 800;
    bool collapsed = false;
    bool poppedOut = false;

    qint64 ownId = 0;
    QString ownAvatar; // image addresses, already made by the image provider
    QString ownBanner;
    // The member's own name (their tile's initials).
    QString ownName;
    // Image address of a member's media path (the provider's; empty when none).
    std::function<QString(const QString& path)> image;
    std::vector<qv::Json> directory;

    bool voiceMode = false;
    QString channelTitle;
    bool waiting = false;
    QString mediaType;
    std::vector<qv::Json> participants;
    bool inactiveChannel = false;

    bool selfMuted = false;
    bool selfDeafened = false;
    bool serverDeafened = false;
    bool microphoneUnavailable = false;
    bool conferenceListener = false;
    bool speakerRequested = false;
    bool canModerateConference = false;
    bool canMute = false;
    bool canDeafen = false;
    bool canDisconnect = false;
    bool cameraEnabled = false;
    bool screenSharing = false;
    // The members watching the own share.
    int screenViewerCount = 0;
    // The engine can capture a camera and screens (the call media). Until then the camera and share
    // buttons stay disabled.
    bool mediaAvailable = false;
    // The engine can set the voice volume of one member; until then the tile's voice entries are inert.
    bool remoteVolumeAvailable = false;

    // ---- Call video: the members whose camera or share has a renderer, the shares hidden by the viewer ----
    std::set<qint64> cameraRenderers;
    std::set<qint64> screenRenderers;
    std::set<qint64> hiddenScreens;
    // ---- end call video ----

    std::set<qint64> speaking;
    std::set<qint64> playingSoundboard;
    std::map<qint64, QString> transportLabels;
    // The members whose connection failed or never connected.
    std::set<qint64> unreached;
    std::map<qint64, double> remoteVolumes;
    std::map<qint64, double> soundboardVolumes;
};

// {width, maxHeight, compact, collapsed, columns, tileAspect, singleTileHeight, title, count, video,
//  waiting, tiles: [...], reducedBar: [...], fullBar: [...]}
QVariantMap dockView(const DockState& state);

struct ModerationRow;
// {key, label, translated, serverMuted, serverDeafened, disconnect}; an unset flag is null.
QVariantMap moderationRowMap(const ModerationRow& row);

// The entries of a remote tile's volume and actions menu: {value, label, enabled, translated, divider}.
QVariantList tileMenu(bool soundboardEntries, double soundboardVolume, bool moderate, bool voiceEnabled);

} // namespace qv::calls
