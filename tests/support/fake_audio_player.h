#pragma once
// Audio players for tests: each records what it was asked, and a script chosen per source decides the
// duration it reports, whether it fails (before or after starting) and which steps hang. The factory keeps
// every player it made, in order.
#include "core/shared_future.h"
#include "services/media/audio_player.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qv::test {

struct FakeAudioScript {
    // Reported by `durationUs` and `durationChanged` once a source is set.
    std::optional<qint64> durationUs;
    // The source cannot be decoded: an error event as the source is set.
    bool undecodable = false;
    // Steps that never end (named as in `FakeAudioPlayer::calls`: "setSource", "play", "resume", "stop", …).
    QStringList hangs;
};

class FakeAudioPlayer final : public media::AudioPlayer {
    Q_OBJECT
public:
    explicit FakeAudioPlayer(std::function<FakeAudioScript(const media::AudioSource&)> script);

    QCoro::Task<void> setReleaseMode(media::AudioReleaseMode mode) override;
    QCoro::Task<void> setVolume(double volume) override;
    QCoro::Task<void> setSource(media::AudioSource source) override;
    QCoro::Task<void> play(media::AudioSource source, qint64 startMs) override;
    QCoro::Task<void> resume() override;
    QCoro::Task<void> stop() override;
    QCoro::Task<std::optional<qint64>> durationUs() override;
    QCoro::Task<void> dispose() override;

    // Ends every hanging step.
    void unhang();
    void finish() { emit completed(); }
    void fail() { emit failed(QStringLiteral("scripted failure")); }

    // Called as each play starts (set by the factory from `FakeAudioPlayers::onPlay`).
    std::function<void(const media::AudioSource&)> onPlay;
    QStringList calls;
    std::optional<media::AudioSource> source;
    std::optional<media::AudioReleaseMode> mode;
    double volume = 1.0;
    qint64 startMs = 0;
    bool playing = false;
    bool disposed = false;

private:
    QCoro::Task<void> step(QString name);
    std::function<FakeAudioScript(const media::AudioSource&)> _script;
    FakeAudioScript _current;
    SharedFuture<void> _unhung;
};

class FakeAudioPlayers {
public:
    // Every player plays whatever it is given unless `script` says otherwise.
    media::AudioPlayerFactory factory();
    std::function<FakeAudioScript(const media::AudioSource&)> script = [](const media::AudioSource&) {
        return FakeAudioScript{};
    };
    // Told of every source a player of this factory starts.
    std::function<void(const media::AudioSource&)> onPlay;
    std::vector<std::shared_ptr<FakeAudioPlayer>> created;

    // Players playing now (started and neither stopped nor disposed).
    std::vector<std::shared_ptr<FakeAudioPlayer>> playing() const;
    // The locations given to `play` or `resume`, in order of creation.
    QStringList started() const;
};

// Fake players that play everything and are kept by nobody: for services whose sounds a test ignores.
media::AudioPlayerFactory silentAudioPlayers();

} // namespace qv::test
