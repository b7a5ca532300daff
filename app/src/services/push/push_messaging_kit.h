#pragma once
// The platform's push-messaging kit as the push shell needs it. This desktop client learns of new messages by
// polling, so the kit it builds with supports nothing and never starts; a platform with push delivery puts
// its own kit behind the same interface.
#include <QString>
#include <qcoro/qcorotask.h>

// The options the kit starts with. Every value is a build setting (empty unless the build provides one).
struct QvFirebaseOptions
{
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;

    static QvFirebaseOptions value();
};

class PushMessagingKit
{
public:
    virtual ~PushMessagingKit() = default;

    // Whether this platform delivers push messages at all.
    virtual bool supported() const = 0;
    // Starts the kit with its options (on a platform with push delivery, this also registers the background
    // handler for received messages).
    virtual QCoro::Task<void> initializeApp(QvFirebaseOptions options) = 0;
};

// The kit of a platform without push delivery: unsupported, and starting it does nothing.
class NoPushMessagingKit final : public PushMessagingKit
{
public:
    bool supported() const override { return false; }
    QCoro::Task<void> initializeApp(QvFirebaseOptions options) override;
};
