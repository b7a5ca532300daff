#pragma once
// A sound service over a private folder, a fake clock and fake players.
#include "core/fake_clock.h"
#include "services/preferences/preference_file.h"
#include "services/sounds/sound_service.h"
#include "support/await_task.h"
#include "support/fake_audio_player.h"
#include "support/temp_app_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace qv::test {

// A WAV header padded to `size` bytes; `note` tells the fake players how it plays ("dur:<µs>;" or
// "undecodable").
inline QByteArray wavBytes(qsizetype size = 64, const QByteArray& note = {})
{
    QByteArray bytes = QByteArrayLiteral("RIFF\x00\x00\x00\x00WAVE") + note;
    bytes.resize(std::max(size, bytes.size()), '\0');
    return bytes;
}

inline QString ownedName(const QString& slot, const QString& extension = QStringLiteral("wav"))
{
    return slot + QStringLiteral("-0123456789abcdef01234567.") + extension;
}

class SoundFixture : public ::testing::Test {
protected:
    SoundFixture() : folder(temp.path())
    {
        // Every sound lasts one second unless its file's note says otherwise.
        players.script = [](const media::AudioSource& source) {
            FakeAudioScript script;
            script.durationUs = 1'000'000;
            if (source.kind != media::AudioSource::Kind::file)
                return script;
            QFile file(source.location);
            const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(128) : QByteArray();
            script.undecodable = head.contains("undecodable");
            if (const qsizetype at = head.indexOf("dur:"); at >= 0)
                script.durationUs = head.mid(at + 4, head.indexOf(';', at) - at - 4).toLongLong();
            return script;
        };
    }

    SoundService& service()
    {
        if (!_service) {
            SoundServiceSetup setup;
            setup.folder = &folder;
            setup.clock = &clock;
            setup.players = players.factory();
            setup.notificationsMuted = [this] { return streamerMuted; };
            setup.beforeRename = [this](const QString& pending) {
                if (failRename)
                    throw std::runtime_error("rename refused");
                (void)pending;
            };
            _service = std::make_unique<SoundService>(setup);
        }
        return *_service;
    }

    // Lets queued continuations run, and the file reads of the worker threads come back.
    void settle()
    {
        QThreadPool::globalInstance()->waitForDone();
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            clock.advance(0);
            QThreadPool::globalInstance()->waitForDone();
        }
    }

    // Imports `bytes` as `name` for `sound`; the error message, or empty.
    QString import(QvSound sound, const QString& name, const QByteArray& bytes)
    {
        const QString source = temp.write(QStringLiteral("sources/") + name, bytes);
        try {
            awaitTask(service().importSound(sound, source));
        } catch (const SoundError& error) {
            return error.message();
        }
        return {};
    }

    QStringList ownedFiles() const
    {
        return QDir(temp.filePath(QStringLiteral("custom-sounds"))).entryList(QDir::Files | QDir::System);
    }

    FakeClock clock;
    TempAppFolder temp;
    prefs::FixedFolder folder;
    FakeAudioPlayers players;
    bool streamerMuted = false;
    bool failRename = false;

private:
    std::unique_ptr<SoundService> _service;
};

} // namespace qv::test
