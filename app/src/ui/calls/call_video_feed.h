#pragma once
// Binds a view's video sink to a member's camera or share renderer of the call engine, and follows the
// engine: the sink is moved when the renderer changes and released when the feed or the sink goes.
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class CallManager;
namespace qv::webrtc {
class VideoRenderer;
}

class CallVideoFeed : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double userId READ userId WRITE setUserId NOTIFY changed)
    // The member's share rather than the camera.
    Q_PROPERTY(bool screen READ screen WRITE setScreen NOTIFY changed)
    // A VideoOutput's `videoSink`.
    Q_PROPERTY(QObject* videoSink READ videoSink WRITE setVideoSink NOTIFY changed)
    Q_PROPERTY(bool live READ live NOTIFY changed)

public:
    explicit CallVideoFeed(QObject* parent = nullptr);
    ~CallVideoFeed() override;

    double userId() const { return double(_userId); }
    void setUserId(double userId);
    bool screen() const { return _screen; }
    void setScreen(bool screen);
    QObject* videoSink() const { return _sink; }
    void setVideoSink(QObject* sink);
    bool live() const { return _renderer != nullptr; }

    // The engine the feeds created from now on read (the signed-in session's, set with the call screens).
    static void setEngine(CallManager* calls);

signals:
    void changed();

private:
    void rebind();

    qint64 _userId = 0;
    bool _screen = false;
    QPointer<QObject> _sink;
    std::shared_ptr<qv::webrtc::VideoRenderer> _renderer;
    QMetaObject::Connection _engine;
};
