#pragma once
// The bell of the notification centre (rail and top bar): enabled while the centre serves the current
// member, with an unread badge hidden while streamer mode protects private content.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class NotificationCenterController;

class NotificationBellModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool badgeVisible READ badgeVisible NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
public:
    // `privateProtected` answers whether streamer mode masks private content now; `refresh` re-reads it.
    NotificationBellModel(std::function<bool()> privateProtected, QObject* parent = nullptr);

    // The centre shown (none between accounts).
    void setController(NotificationCenterController* controller);
    // Re-reads streamer mode.
    void refresh() { emit changed(); }

    bool enabled() const;
    bool badgeVisible() const;
    QString badgeText() const;

    // "99+" from 100 on.
    static QString badgeTextFor(int unread);

signals:
    void changed();
    void openRequested();

public slots:
    void open();

private:
    std::function<bool()> _privateProtected;
    QPointer<NotificationCenterController> _controller;
    QMetaObject::Connection _connection;
};
