/*
 * Binds each server function of the soundboard dialog to the matching call of the API client,
 * handing the client's own task straight back.
 */
#include "ui/calls/soundboard_server.h"

#include "services/api/server_client.h"
#include "services/api/transport/api_transport.h"

SoundboardServer SoundboardServer::over(ServerClient& api)
{
    // The lambdas copy this pointer, so the returned struct can be copied freely, but the client
    // is not owned and must outlive every copy.
    ServerClient* client = &api;
    SoundboardServer server;
    server.sounds = [client] { return client->calls.soundboardSounds(); };
    server.upload = [client](QString file) { return client->calls.uploadSoundboardAudio(std::move(file)); };
    server.create = [client](QString label, QString filePath, QString mimeType, qint64 sourceMs, qint64 startMs,
                             qint64 endMs, double volume) {
        return client->calls.createSoundboardSound(std::move(label), std::move(filePath), std::move(mimeType), sourceMs,
                                             startMs, endMs, volume);
    };
    server.update = [client](qint64 id, QString label, qint64 startMs, qint64 endMs, double volume) {
        return client->calls.updateSoundboardSound(id, std::move(label), startMs, endMs, volume);
    };
    server.remove = [client](qint64 id) { return client->calls.deleteSoundboardSound(id); };
    // Asked anew at each use, so it gives the address the transport has then.
    server.base = [client] { return client->transport().baseUri(); };
    return server;
}
