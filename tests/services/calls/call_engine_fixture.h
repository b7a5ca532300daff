/*
 * Drives a real CallManager with no server, sound device or real time behind it. A test queues
 * replies on the channel, enters a session through the harness, moves the fake clock, then reads
 * back the requests, the sounds and the engine's state. A reply has to be queued before the step
 * that asks for it; a held one may be settled later, which keeps the request pending in between.
 * The engine works on pointers to the harness's other members, so their declaration order matters.
 */
#pragma once
// The call engine over a scripted server channel and the fake WebRTC facility, signed in as member 1.
#include "services/calls/call_manager.h"

#include "core/fake_clock.h"
#include "core/shared_future.h"
#include "models/qv_room.h"
#include "services/api/api_units.h"
#include "services/api/qv_api_exception.h"
#include "services/sounds/sound_service.h"
#include "support/await_task.h"
#include "support/fake_audio_player.h"
#include "support/fake_webrtc_facility.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <deque>
#include <map>
#include <stdexcept>

namespace qv::test {

// Answers each action with the replies queued for it, in order, then with `{}`; records every request.
class FakeCallChannel final : public ApiChannel
{
public:
    struct Sent {
        QString action;
        qv::Json fields;
    };

    // Queues a reply that has no value yet and returns a handle on the same shared state: settling
    // the handle later resumes the request waiting in action(). reply() and fail() are this same
    // step, settled at once.
    qv::SharedFuture<qv::Json> hold(const QString& action)
    {
        _replies[action].emplace_back();
        return _replies[action].back();
    }
    void reply(const QString& action, qv::Json body) { hold(action).setValue(std::move(body)); }
    // The answer of `action` once its queued replies are used up.
    void always(const QString& action, qv::Json body) { _standing[action] = std::move(body); }
    // The exception surfaces from the co_await in action(), so the engine meets it where a refused
    // request would throw.
    void fail(const QString& action, int status, const QString& message)
    {
        hold(action).setException(std::make_exception_ptr(QvApiException(message, status)));
    }
    QStringList actions() const
    {
        QStringList names;
        for (const Sent& request : sent)
            names << request.action;
        return names;
    }
    std::vector<Sent> sentAs(const QString& action) const
    {
        std::vector<Sent> matching;
        for (const Sent& request : sent) {
            if (request.action == action)
                matching.push_back(request);
        }
        return matching;
    }

    ApiTransport& transport() override { throw std::logic_error("no transport in this test"); }
    QCoro::Task<qv::Json> action(QString name, qv::Json fields, ActionOptions) override
    {
        // Recorded before any waiting, so a request whose reply is still held already shows in
        // `sent`.
        sent.push_back({name, fields});
        auto& queue = _replies[name];
        if (queue.empty()) {
            const auto standing = _standing.find(name);
            co_return standing == _standing.end() ? qv::Json::object() : qv::Json(standing->second);
        }
        // Taken off the queue before the wait: a second request of the same name, sent while this
        // one is pending, gets the next reply and not this one again.
        const qv::SharedFuture<qv::Json> next = queue.front();
        queue.pop_front();
        co_return co_await next;
    }
    // With no co_return in its body this is no coroutine, so it throws at the call itself and not
    // when the task is awaited. The overrides below do the same.
    QCoro::Task<QString> upload(QString, QString, QString, UploadOptions) override { throw std::logic_error("upload"); }
    QCoro::Task<qv::Json> featureUpload(QString, QString, qv::Json, qint64, std::function<bool()>) override
    {
        throw std::logic_error("upload");
    }
    QCoro::Task<GameActivityArtwork> gameArtworkUpload(QString, std::optional<QString>, std::optional<QString>,
                                                       std::function<bool()>) override
    {
        throw std::logic_error("upload");
    }
    QCoro::Task<QByteArray> featureBytes(QUrl, qint64, std::function<bool()>) override
    {
        throw std::logic_error("bytes");
    }

    std::vector<Sent> sent;

private:
    std::map<QString, std::deque<qv::SharedFuture<qv::Json>>> _replies;
    std::map<QString, qv::Json> _standing;
};

class RecordingSounds final : public SoundService
{
public:
    RecordingSounds() : SoundService(QString(), [] { return false; }, silentAudioPlayers()) {}
    QCoro::Task<void> play(QvSound sound, bool) override
    {
        played << qvSoundName(sound);
        co_return;
    }
    QStringList played;
};

inline qv::Json member(qint64 id, const char* status = "accepted")
{
    return qv::Json{{"user_id", id}, {"status", status}};
}

inline qv::Json members(std::initializer_list<qint64> ids)
{
    qv::Json list = qv::Json::array();
    for (qint64 id : ids)
        list.push_back(member(id));
    return list;
}

// A private conversation to call from.
inline QvRoom privateRoom(qint64 id = 7)
{
    return QvRoom::fromJson(qv::Json{{"id", id}}, QStringLiteral("private"));
}

class CallEngineHarness
{
public:
    // `folder` stays owned by the caller and must outlive the harness.
    explicit CallEngineHarness(qint64 me = 1, qv::prefs::AppSupportFolder* folder = nullptr)
    {
        calls = std::make_unique<CallManager>(&units, webrtc, clock, folder, &sounds);
        calls->setCurrentUser(me);
    }

    // Enters `session` (a call or a voice channel) through its entry point, or, with one active, makes it
    // the answer of the next state poll. The member's own status is "accepted" unless the map says otherwise.
    void enter(qv::Json session, bool voice)
    {
        if (!session.contains("participant_status"))
            session["participant_status"] = "accepted";
        // The poll's action and the key around the session depend on the kind, so a change of kind
        // cannot arrive through a poll: the old session is left first.
        if (calls->call() && calls->voiceMode() != voice)
            awaitTask(calls->leave(false));
        if (calls->call()) {
            channel.reply(voice ? QStringLiteral("voice_state") : QStringLiteral("call_state"),
                          qv::Json{{voice ? "channel" : "call", session}});
            awaitTask(calls->pollState());
        } else if (voice) {
            channel.reply(QStringLiteral("voice_join"), qv::Json{{"channel", session}});
            // Only the id is handed over; the rest of the session reaches the engine through the
            // queued reply.
            awaitTask(calls->joinVoiceChannel(qv::Json{{"id", session.value("id", qv::Json())}}));
        } else {
            channel.reply(QStringLiteral("call_start"), qv::Json{{"call", session}});
            awaitTask(calls->start(privateRoom(), QStringLiteral("audio")));
        }
    }

    // Lets pending work finish without moving time. Events can arm timers that are already due,
    // and those can post new events, so the two are alternated for five rounds.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            clock.advance(0);
        }
    }

    qv::FakeClock clock;
    FakeCallChannel channel;
    ApiUnits units{channel};
    std::shared_ptr<FakeWebRtcFacility> webrtc = std::make_shared<FakeWebRtcFacility>();
    RecordingSounds sounds;
    // Declared last so that it is destroyed first, while the clock, units and sounds it points to
    // still exist.
    std::unique_ptr<CallManager> calls;
};

} // namespace qv::test
