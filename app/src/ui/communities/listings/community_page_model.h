#pragma once
// The community page's view-models: the page itself (figures, listings, the administration section, the
// sections' open state and the scroll position kept across rebuilds), the listing rows, the restart countdown
// and the prerequisites with their links. Everything is read from the signed-in state when it changes; each
// change the member makes is one operation of the access, which brings the lists up to date.
#include "state/list_models/keyed_list_model.h"
#include "ui/communities/listings/community_page_access.h"
#include "ui/communities/listings/server_post_text.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>

namespace qv {
class Timer;
}

namespace qv::communities {

// The listings in the server's order, keyed by id: a card keeps its delegate across refreshes.
class ServerPostListModel : public qv::KeyedListModel
{
    Q_OBJECT
public:
    explicit ServerPostListModel(QObject* parent = nullptr);
    void show(const std::vector<Json>& posts, const CommunityPageAccess& access);
};

// What survives the page's rebuilds while the home window lives: the sections' open state and the scroll
// position, for one member.
struct CommunityPageMemory
{
    qint64 member = 0;
    QVariantMap values;
    static CommunityPageMemory& shared();
};

class CommunityPageModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CommunityPageState)
    // [{key, value, label}] in the page's order.
    Q_PROPERTY(QVariantList statistics READ statistics NOTIFY changed)
    Q_PROPERTY(QObject* posts READ posts CONSTANT)
    Q_PROPERTY(int postCount READ postCount NOTIFY changed)
    Q_PROPERTY(bool listingManager READ listingManager NOTIFY changed)
    // The listings the member manages: [{id, title, entry}].
    Q_PROPERTY(QVariantList managedPosts READ managedPosts NOTIFY changed)
    // The member's servers as the events panel is given them.
    Q_PROPERTY(QVariantList serverIds READ serverIds NOTIFY changed)
    Q_PROPERTY(double scrollY READ scrollY WRITE setScrollY NOTIFY scrollYChanged)

public:
    explicit CommunityPageModel(QObject* parent = nullptr);
    CommunityPageModel(const CommunityPageAccess& access, QObject* parent);

    QVariantList statistics() const;
    ServerPostListModel* posts() const { return _posts; }
    int postCount() const { return _posts->rowCount(); }
    bool listingManager() const;
    QVariantList managedPosts() const;
    QVariantList serverIds() const;
    double scrollY() const;
    void setScrollY(double y);

    // A section's open state: as the member left it, else open except "administration".
    Q_INVOKABLE bool expanded(const QString& sectionId) const;
    Q_INVOKABLE void setExpanded(const QString& sectionId, bool expanded);
    Q_INVOKABLE void refresh();
    // The connection address chip: a web address opens in the browser, anything else is copied.
    Q_INVOKABLE void useAddress(const QString& address);
    // "Copier l’adresse" of the details: the address as stored, without a message.
    Q_INVOKABLE void copyAddress(const QString& address);
    Q_INVOKABLE void openPublicLink(const QVariantMap& entry);
    // The text of the delete confirmation for a listing.
    Q_INVOKABLE QString deleteQuestion(const QVariantMap& entry) const;
    // After the member confirmed: deletes the listing; a refusal is a notice.
    Q_INVOKABLE void deletePost(const QVariantMap& entry);
    QCoro::Task<void> deleting(qint64 postId);

signals:
    void changed();
    void scrollYChanged();
    void notice(const QString& text);

private:
    void reload();
    CommunityPageMemory& memory() const;

    const CommunityPageAccess& _access;
    ServerPostListModel* _posts;
};

// The countdown tile's text, recomputed every 30 seconds and whenever the schedule changes.
class RestartCountdownModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(RestartCountdownState)
    Q_PROPERTY(QString schedule READ schedule WRITE setSchedule NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)

public:
    explicit RestartCountdownModel(QObject* parent = nullptr);
    RestartCountdownModel(const CommunityPageAccess& access, QObject* parent);
    ~RestartCountdownModel() override;

    QString schedule() const { return _schedule; }
    void setSchedule(const QString& schedule);
    bool shown() const { return !_text.isEmpty(); }
    QString text() const { return _text; }
    void update();

signals:
    void changed();

private:
    const CommunityPageAccess& _access;
    const QTimeZone _zone;
    std::unique_ptr<qv::Timer> _timer;
    QString _schedule;
    QString _text;
};

// The prerequisites as selectable rich text whose links open in the browser.
class ServerPostPrerequisitesModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ServerPostPrerequisitesState)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QString linkColor READ linkColor WRITE setLinkColor NOTIFY changed)
    Q_PROPERTY(QString markup READ markup NOTIFY changed)

public:
    explicit ServerPostPrerequisitesModel(QObject* parent = nullptr);
    ServerPostPrerequisitesModel(const CommunityPageAccess& access, QObject* parent);

    QString text() const { return _text; }
    void setText(const QString& text);
    QString linkColor() const { return _linkColor; }
    void setLinkColor(const QString& color);
    QString markup() const;
    const QList<ServerPostPrerequisiteSegment>& segments() const { return _segments; }

    // A link of the text was clicked: "segment:N" names it.
    Q_INVOKABLE void activate(const QString& link);

signals:
    void changed();
    void notice(const QString& text);

private:
    const CommunityPageAccess& _access;
    QString _text;
    QString _linkColor = QStringLiteral("#5865f2");
    QList<ServerPostPrerequisiteSegment> _segments;
};

} // namespace qv::communities
