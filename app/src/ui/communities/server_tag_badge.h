#pragma once
// A member's server tag as others see it: the badge's texts and icon, and the opening of the tag (the
// server's preview, then opening or joining it). Each tap is one opening, bound to the member and session of
// the tap: whatever arrives after either changed, or after the badge went, changes nothing.
#include "ui/communities/community_access.h"

#include <QObject>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace qv::communities {

// What the server card of a tag preview shows, from the preview's "server" map: "name", "description",
// "bannerSource", "iconSource" (image provider addresses, empty when none), "showCounts", "membersText",
// "onlineText", and "needsInvitation".
QVariantMap serverTagPreviewCard(const Json& server, bool needsInvitation, const std::function<QString(QString)>& image);

class ServerTagBadgeModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ServerTagBadgeState)
    Q_PROPERTY(qint64 memberId READ memberId WRITE setMemberId NOTIFY changed)
    Q_PROPERTY(QVariant tag READ tag WRITE setTag NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString serverName READ serverName NOTIFY changed)
    Q_PROPERTY(QString iconSource READ iconSource NOTIFY changed)

public:
    explicit ServerTagBadgeModel(QObject* parent = nullptr);
    ServerTagBadgeModel(CommunityAccess access, QObject* parent = nullptr);

    qint64 memberId() const { return _memberId; }
    void setMemberId(qint64 id);
    QVariant tag() const { return _tag; }
    void setTag(const QVariant& tag);
    bool valid() const;
    QString label() const;
    QString serverName() const;
    QString iconSource() const;

    // A tap: asks the server for the preview, then `previewReady` (the dialog's answer comes back through
    // `answerPreview`).
    Q_INVOKABLE void open();
    // The preview dialog closed: `go` when "Ouvrir le serveur" or "Rejoindre" was pressed.
    Q_INVOKABLE void answerPreview(int opening, bool go);

signals:
    void changed();
    // Show the preview dialog: the card, whether the viewer is a member and whether they may join.
    void previewReady(int opening, const QVariantMap& card, bool member, bool canJoin);
    // A failure to show as a transient notice.
    void failed(const QString& text);

private:
    struct Opening
    {
        qint64 viewer = 0;
        qint64 generation = 0;
        qint64 serverId = 0;
        bool member = false;
    };
    bool currentFor(const Opening& opening) const;
    QCoro::Task<void> fetch(Opening opening);
    QCoro::Task<void> follow(Opening opening);
    void report(const Opening& opening, std::exception_ptr failure);

    CommunityAccess _access;
    qint64 _memberId = 0;
    QVariant _tag;
    int _nextOpening = 0;
    std::map<int, Opening> _openings;
};

} // namespace qv::communities
