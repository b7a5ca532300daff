#include "ui/calls/soundboard_server.h"

#include "services/api/native_api.h"

SoundboardServer SoundboardServer::over(NativeApi& api)
{
    NativeApi* client = &api;
    SoundboardServer server;
    server.sounds = [client] { return client->soundboardSounds(); };
    server.upload = [client](QString file) { return client->uploadSoundboardAudio(std::move(file)); };
    server.create = [client](QString label, QString filePath, QString mimeType, qint64 sourceMs, qint64 startMs,
                             qint64 endMs, double volume) {
        return client->createSoundboardSound(std::move(label), std::move(filePath), std::move(mimeType), sourceMs,
                                             startMs, endMs, volume);
    };
    server.update = [client](qint64 id, QString label, qint64 startMs, qint64 endMs, double volume) {
        return client->updateSoundboardSound(id, std::move(label), startMs, endMs, volume);
    };
    server.remove = [client](qint64 id) { return client->deleteSoundboardSound(id); };
    server.base = [client] { return client->baseUri(); };
    return server;
}
