#include "support/fake_audio_player.h"

namespace qv::test {

using media::AudioSource;

FakeAudioPlayer::FakeAudioPlayer(std::function<FakeAudioScript(const AudioSource&)> script)
    : _script(std::move(script))
{
}

QCoro::Task<void> FakeAudioPlayer::step(QString name)
{
    calls << name;
    if (_current.hangs.contains(name)) {
        SharedFuture<void> unhung = _unhung;
        co_await unhung;
    }
}

QCoro::Task<void> FakeAudioPlayer::setReleaseMode(media::AudioReleaseMode value)
{
    mode = value;
    co_await step(QStringLiteral("setReleaseMode"));
}

QCoro::Task<void> FakeAudioPlayer::setVolume(double value)
{
    volume = value;
    co_await step(QStringLiteral("setVolume"));
}

QCoro::Task<void> FakeAudioPlayer::setSource(AudioSource value)
{
    source = value;
    _current = _script(value);
    co_await step(QStringLiteral("setSource"));
    if (_current.undecodable)
        emit failed(QStringLiteral("undecodable"));
    else if (_current.durationUs)
        emit durationChanged(*_current.durationUs);
}

QCoro::Task<void> FakeAudioPlayer::play(AudioSource value, qint64 start)
{
    source = value;
    startMs = start;
    _current = _script(value);
    co_await step(QStringLiteral("play"));
    if (_current.undecodable) {
        emit failed(QStringLiteral("undecodable"));
        co_return;
    }
    playing = true;
    if (onPlay)
        onPlay(value);
}

QCoro::Task<void> FakeAudioPlayer::resume()
{
    co_await step(QStringLiteral("resume"));
    if (!_current.undecodable) {
        playing = true;
        if (onPlay && source)
            onPlay(*source);
    }
}

QCoro::Task<void> FakeAudioPlayer::stop()
{
    playing = false;
    co_await step(QStringLiteral("stop"));
}

QCoro::Task<std::optional<qint64>> FakeAudioPlayer::durationUs()
{
    co_await step(QStringLiteral("durationUs"));
    co_return _current.undecodable ? std::nullopt : _current.durationUs;
}

QCoro::Task<void> FakeAudioPlayer::dispose()
{
    playing = false;
    co_await step(QStringLiteral("dispose"));
    disposed = true;
}

void FakeAudioPlayer::unhang()
{
    _current.hangs.clear();
    if (!_unhung.isReady())
        _unhung.setValue();
}

media::AudioPlayerFactory FakeAudioPlayers::factory()
{
    return [this] {
        auto player = std::shared_ptr<FakeAudioPlayer>(new FakeAudioPlayer(script), [](FakeAudioPlayer* p) { p->deleteLater(); });
        player->onPlay = onPlay;
        created.push_back(player);
        return player;
    };
}

std::vector<std::shared_ptr<FakeAudioPlayer>> FakeAudioPlayers::playing() const
{
    std::vector<std::shared_ptr<FakeAudioPlayer>> result;
    for (const auto& player : created)
        if (player->playing && !player->disposed)
            result.push_back(player);
    return result;
}

QStringList FakeAudioPlayers::started() const
{
    QStringList result;
    for (const auto& player : created)
        if (player->source && (player->calls.contains(QStringLiteral("play")) || player->calls.contains(QStringLiteral("resume"))))
            result << player->source->location;
    return result;
}

media::AudioPlayerFactory silentAudioPlayers()
{
    return [] {
        return media::makeAudioPlayer<FakeAudioPlayer>([](const AudioSource&) { return FakeAudioScript{}; });
    };
}

} // namespace qv::test
