// Spotify listening and live streams. A member connects a Spotify account through an authorisation request
// whose return address is this server's "api/spotify.php"; the page "spotify/authorize" stands in for
// Spotify's own (the stand-in browser opens it in place of the accounts host) and sends the member back there
// with a code, which completes the link. While the member shares, their profile carries "spotify_activity":
// a demo playlist played from the moment they connected, observed at each read and valid 30 seconds.
// A member who switched "live_stream_enabled" on with a Twitch connection is live here (detection is set up
// for Twitch, not for Kick, as "me" tells in "live_stream_platforms"); the profile carries "live_activity".
#include "standin_server/standin_service.h"

#include "standin_server/field_readers.h"
#include "standin_server/password_hash.h"
#include "standin_server/standin_database.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QUrlQuery>

namespace qv::standin {

namespace {

const QString kSpotifyUnavailable = QStringLiteral("Le service Spotify est temporairement indisponible.");
const QString kSpotifyNotConnected = QStringLiteral("Aucun compte Spotify n’est associé.");
// The stand-in's application id at Spotify (32 hexadecimal digits, as Spotify's are).
const char* const kClientId = "5f0c2a7e9b1d4c3a8e6f0b2d4a6c8e0f";

// Holds pointers to string literals, so a track owns no text and can be read for as long as the
// program runs.
struct DemoTrack
{
    const char* id;
    const char* title;
    const char* album;
    std::vector<const char*> artists;
    // Milliseconds. spotifyStatus adds these up and uses the sum as a divisor, so the playlist
    // must keep at least one track longer than zero.
    qint64 durationMs;
    const char* image; // a cover id on the image host, or none
};

// Built on the first call and returned by reference afterwards. The order here is the order of
// play, and one full loop lasts 301000 + 185000 + 215000 = 701000 ms.
const std::vector<DemoTrack>& playlist()
{
    static const std::vector<DemoTrack> tracks = {
        {"3QvDemoTrack000000001a", "Clair de lune", "Suite bergamasque", {"Claude Debussy", "Orchestre de l’atelier"}, 301000,
         "ab67616d0000b273demo0001"},
        {"3QvDemoTrack000000002b", "Gymnopédie n° 1", "", {"Erik Satie"}, 185000, nullptr},
        {"3QvDemoTrack000000003c", "Le Onzième Jour", "Les saisons", {"Atelier Quorvane"}, 215000, "ab67616d0000b273demo0003"},
    };
    return tracks;
}

// The size must be a multiple of 4, because the random source fills whole 32-bit words and the
// buffer starts uninitialised. The URL alphabet without padding lets the text go into a query as
// it is: 32 bytes give 43 characters, 24 bytes give 32.
QString base64Url(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Gives 64 lowercase hexadecimal digits. The insert, the lookup and the delete of an attempt must
// all hash the state this way, or they would not find the same row.
QString sha256Of(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The conversion to UTC has to come before formatting, since the final Z is plain text in the
// pattern and would otherwise be put on a local time.
std::string instantText(const QDateTime& time)
{
    return toStd(time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
}

} // namespace

// Can be run any number of times. spotifyStatus does not call it, so whoever calls spotifyStatus
// has to do so first, as actionSpotify and addStreamingActivity do.
void StandinService::ensureSpotifyLiveTables()
{
    // A row means the member is connected, and the primary key allows one link per member.
    // connected_at is also the start of the playlist, so changing it moves the track being played.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS spotify_links (user_id INTEGER PRIMARY KEY REFERENCES users(id) "
                             "ON DELETE CASCADE, sharing INTEGER NOT NULL DEFAULT 0, connected_at TEXT NOT NULL)"));
    // Pending authorisation requests, keyed by the hash of the state. The state itself is not
    // stored; it travels in the address handed to the member.
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS spotify_attempts (state_hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL "
                             "REFERENCES users(id) ON DELETE CASCADE, expires_at TEXT NOT NULL)"));
}

// Four names lead to one handler, which reads the name again from the request body to choose its
// branch. A new name added here needs a branch there, unless the current status is all it should
// answer.
void StandinService::registerSpotifyLiveActions()
{
    ensureSpotifyLiveTables();
    _actions.insert(QStringLiteral("spotify_status"), {&StandinService::actionSpotify, true, true});
    _actions.insert(QStringLiteral("spotify_connect"), {&StandinService::actionSpotify, true, true});
    _actions.insert(QStringLiteral("spotify_set_sharing"), {&StandinService::actionSpotify, true, true});
    _actions.insert(QStringLiteral("spotify_disconnect"), {&StandinService::actionSpotify, true, true});
}

// Running it again leaves earlier choices alone: the link is inserted only when absent, and
// seedField stops at a field that is already saved.
void StandinService::seedSpotifyLiveDemo()
{
    ensureSpotifyLiveTables();
    ensureProfileEditTables();
    // A field of the member's saved profile, unless the member saved one already.
    const auto seedField = [this](qint64 userId, const char* key, const Json& value) {
        Json fields = Json::object();
        // Parsing runs with exceptions off, so damaged text yields a discarded value. That is not
        // an object, and the next check turns it into an empty one.
        if (const auto row = _db->one(QStringLiteral("SELECT fields FROM member_profile_edits WHERE user_id = ?"), {userId}))
            fields = Json::parse(row->value(0).toString().toStdString(), nullptr, false);
        if (!fields.is_object())
            fields = Json::object();
        // Tests for the key and not for its value, so a member who saved false or null keeps it.
        if (fields.contains(key))
            return;
        fields[key] = value;
        // All of a member's edits sit in one JSON text, so the object read above is written back
        // whole, with its other fields kept.
        _db->exec(QStringLiteral("INSERT OR REPLACE INTO member_profile_edits (user_id, fields) VALUES (?, ?)"),
                  {userId, QString::fromStdString(fields.dump())});
    };
    // noah listens and shares; his only channel is on Kick, which this server cannot check for a live stream.
    // camille streams on her Twitch channel.
    if (const auto noah = userIdByUsername(QStringLiteral("noah"))) {
        // Sharing starts at 1 here so that the demo shows an activity at once, whereas a link made
        // through the pages starts at 0. The date keeps its milliseconds because spotifyStatus
        // reads it back in that format.
        _db->exec(QStringLiteral("INSERT OR IGNORE INTO spotify_links (user_id, sharing, connected_at) VALUES (?, 1, ?)"),
                  {*noah, now().toString(Qt::ISODateWithMs)});
        seedField(*noah, "profile_connections",
                  Json::array({Json{{"platform", "github"}, {"url", "https://github.com/noah-demo"}},
                               Json{{"platform", "kick"}, {"url", "https://kick.com/noah_demo"}}}));
    }
    if (const auto camille = userIdByUsername(QStringLiteral("camille")))
        seedField(*camille, "live_stream_enabled", true);
}

// Nothing is stored as the music advances: the track and the position are worked out from the
// connection time at each call, so two reads agree without any background work.
Json StandinService::spotifyStatus(qint64 userId)
{
    const auto link = _db->one(QStringLiteral("SELECT sharing, connected_at FROM spotify_links WHERE user_id = ?"), {userId});
    Json status{{"schema_available", true}, {"configured", true}, {"connected", link.has_value()},
                {"sharing_enabled", link && link->value(0).toInt() == 1}, {"activity", nullptr}};
    // Without a link, or with sharing off, the activity stays null while the other fields still
    // tell which of the two cases it is.
    if (!link || link->value(0).toInt() != 1)
        return status;
    // The playlist loops from the moment of the link.
    const QDateTime observed = now();
    const QDateTime since = QDateTime::fromString(link->value(1).toString(), Qt::ISODateWithMs);
    // An unreadable date counts as position 0. A connection time ahead of the clock is raised to 0
    // too, since the remainder of a negative number would be negative and give a negative
    // progress.
    qint64 position = since.isValid() ? std::max<qint64>(0, since.msecsTo(observed)) : 0;
    qint64 total = 0;
    for (const DemoTrack& track : playlist())
        total += track.durationMs;
    // Example: 1200000 ms after the link, the remainder by 701000 is 499000. Taking off 301000
    // leaves 198000, taking off 185000 leaves 13000, so the third track is 13 seconds in.
    position %= total;
    for (const DemoTrack& track : playlist()) {
        // A position equal to the duration belongs to the next track at 0. As the position is
        // below the total, one track is sure to match before the list ends.
        if (position >= track.durationMs) {
            position -= track.durationMs;
            continue;
        }
        Json artists = Json::array();
        for (const char* artist : track.artists)
            artists.push_back(artist);
        const std::string id = track.id;
        // Both instants come from the same observation as the position, so a reader can add the
        // time elapsed since checked_at to progress_ms. A track without a cover gives a null
        // image_url.
        status["activity"] = Json{
            {"source", "spotify_api"},
            {"is_playing", true},
            {"track_id", id},
            {"title", track.title},
            {"album", track.album},
            {"artists", std::move(artists)},
            {"checked_at", instantText(observed)},
            {"expires_at", instantText(observed.addSecs(30))},
            {"duration_ms", track.durationMs},
            {"progress_ms", position},
            {"external_url", "https://" + std::string(QUORVANE_SPOTIFY_TRACK_HOST) + "/track/" + id},
            {"image_url", track.image ? Json("https://" + std::string(QUORVANE_SPOTIFY_IMAGE_HOST) + "/image/" + track.image)
                                      : Json(nullptr)}};
        // Without this stop, the reduced position would be compared with the following tracks as
        // well, and a later one could replace the right answer.
        break;
    }
    return status;
}

// Each branch changes the tables first, then the shared last line answers with the status as it
// now stands. "spotify_status" matches no branch and goes straight to that line.
void StandinService::actionSpotify(ActionContext& ctx)
{
    ensureSpotifyLiveTables();
    const qint64 userId = ctx.session->userId;
    const QString action = toQString(ctx.body.at("action"));
    const bool connected = _db->one(QStringLiteral("SELECT 1 FROM spotify_links WHERE user_id = ?"), {userId}).has_value();
    if (action == u"spotify_connect") {
        // The request Spotify would get: code flow with an S256 challenge, back to this server.
        const QString state = base64Url(32);
        const QString verifier = base64Url(32);
        // S256 wants the raw digest in URL-safe base64 without padding, not the hexadecimal text
        // that sha256Of gives.
        const QString challenge = QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                                          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        // A new request cancels the member's earlier ones, and expired rows of all members are
        // cleared in passing. Dates are compared as text, which works because they are written in
        // one fixed-width format, largest unit first.
        _db->exec(QStringLiteral("DELETE FROM spotify_attempts WHERE user_id = ? OR expires_at <= ?"),
                  {userId, now().toString(Qt::ISODate)});
        // The attempt lives 600 seconds, ten minutes.
        _db->exec(QStringLiteral("INSERT INTO spotify_attempts (state_hash, user_id, expires_at) VALUES (?, ?, ?)"),
                  {sha256Of(state), userId, now().addSecs(600).toString(Qt::ISODate)});
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("client_id"), QString::fromLatin1(kClientId));
        query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
        // QUrlQuery takes values as already encoded text, so the address is escaped beforehand.
        // The authorisation page decodes it fully before comparing it.
        query.addQueryItem(QStringLiteral("redirect_uri"),
                           QString::fromLatin1(QUrl::toPercentEncoding(_baseUrl.resolved(QUrl(QStringLiteral("api/spotify.php"))).toString())));
        query.addQueryItem(QStringLiteral("scope"), QStringLiteral("user-read-playback-state"));
        query.addQueryItem(QStringLiteral("state"), state);
        query.addQueryItem(QStringLiteral("code_challenge"), challenge);
        query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
        query.addQueryItem(QStringLiteral("show_dialog"), QStringLiteral("true"));
        ctx.reply.body["authorization_url"] = toStd(QStringLiteral("https://") + QStringLiteral(QUORVANE_SPOTIFY_ACCOUNTS_HOST)
                                                    + QStringLiteral("/authorize?") + query.query(QUrl::FullyEncoded));
    } else if (action == u"spotify_set_sharing") {
        // Without a link the update would touch no row and still look like a success.
        if (!connected)
            throw ApiError{409, kSpotifyNotConnected};
        const auto enabled = ctx.body.find("enabled");
        // A JSON boolean is required; 1 or "true" is refused.
        if (enabled == ctx.body.end() || !enabled->is_boolean())
            throw ApiError{422, invalidFieldText("enabled")};
        _db->exec(QStringLiteral("UPDATE spotify_links SET sharing = ? WHERE user_id = ?"), {enabled->get<bool>() ? 1 : 0, userId});
    } else if (action == u"spotify_disconnect") {
        // Disconnecting twice is harmless. The sharing choice goes with the row, so a later link
        // starts again at 0.
        _db->exec(QStringLiteral("DELETE FROM spotify_links WHERE user_id = ?"), {userId});
    }
    ctx.reply.body["spotify"] = spotifyStatus(userId);
}

// Serves both the authorisation page and the return address. The member is found through the state
// alone, so both need a pending attempt; an unknown, used or expired state gets the same 404 page.
HttpReply StandinService::handleSpotifyPage(const HttpRequest& request)
{
    if (request.method != "GET")
        throw ApiError{405, QStringLiteral("Méthode non autorisée.")};
    ensureSpotifyLiveTables();
    const QString state = request.query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // Empty or oversized values skip the database. A state made here has 43 characters, well under
    // the limit of 100.
    const auto attempt = state.isEmpty() || state.size() > 100
                             ? std::nullopt
                             : _db->one(QStringLiteral("SELECT user_id FROM spotify_attempts WHERE state_hash = ? AND expires_at > ?"),
                                        {sha256Of(state), now().toString(Qt::ISODate)});
    if (!attempt)
        return htmlPage(404, QStringLiteral("Lien expiré"), QStringLiteral("<p>Recommencez depuis Quorvane.</p>"));
    const qint64 userId = attempt->value(0).toLongLong();
    // This page leaves the attempt in place, so it can be reloaded until the link is followed or
    // the ten minutes end.
    if (request.path == QLatin1String("spotify/authorize")) {
        // Spotify's consent page: "Accepter" goes back to the return address with a code.
        const QString redirect = request.query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
        // An exact text comparison: the address must be built here just as actionSpotify builds
        // it, so change both together.
        if (redirect != _baseUrl.resolved(QUrl(QStringLiteral("api/spotify.php"))).toString())
            return htmlPage(400, QStringLiteral("Adresse de retour invalide"), QString());
        QUrlQuery back;
        back.addQueryItem(QStringLiteral("code"), base64Url(24));
        back.addQueryItem(QStringLiteral("state"), state);
        QUrl target(QStringLiteral("/api/spotify.php"));
        target.setQuery(back);
        const auto username = _db->one(QStringLiteral("SELECT username FROM users WHERE id = ?"), {userId});
        // Both values go through a single arg call, so a percent sequence in the name cannot be
        // taken for the second marker. Escaping turns the "&" between code and state into valid
        // HTML.
        return htmlPage(200, QStringLiteral("Autoriser Quorvane à lire votre écoute"),
                    QStringLiteral("<p><a data-member=\"%1\" href=\"%2\">Accepter</a></p>")
                        .arg(username ? username->value(0).toString().toHtmlEscaped() : QString(),
                             QString::fromLatin1(target.toEncoded()).toHtmlEscaped()));
    }
    // api/spotify.php: the return with a code completes the link once.
    _db->exec(QStringLiteral("DELETE FROM spotify_attempts WHERE state_hash = ?"), {sha256Of(state)});
    // The attempt is already deleted at this point, so a return without a code uses it up too and
    // the member has to start again.
    if (request.query.queryItemValue(QStringLiteral("code")).isEmpty())
        return htmlPage(200, QStringLiteral("Association annulée"), QStringLiteral("<p>Revenez dans Quorvane.</p>"));
    // Linking again replaces the row: sharing falls back to 0 until the member switches it on, and
    // the playlist restarts.
    _db->exec(QStringLiteral("INSERT OR REPLACE INTO spotify_links (user_id, sharing, connected_at) VALUES (?, 0, ?)"),
              {userId, now().toString(Qt::ISODateWithMs)});
    return htmlPage(200, QStringLiteral("Spotify est associé"), QStringLiteral("<p>Revenez dans Quorvane.</p>"));
}

// Both fields are removed before being worked out again, so a value already in the profile cannot
// outlive the end of sharing or of the stream.
void StandinService::addStreamingActivity(qint64 userId, Json& profile)
{
    ensureSpotifyLiveTables();
    profile.erase("spotify_activity");
    profile.erase("live_activity");
    const Json status = spotifyStatus(userId);
    if (!status["activity"].is_null())
        profile["spotify_activity"] = status["activity"];
    // The comparison is with the JSON value true, so a missing field or the text "true" does not
    // count. Leaving here keeps a Spotify activity set just above.
    if (profile.value("live_stream_enabled", Json()) != true || !profile.value("profile_connections", Json()).is_array())
        return;
    for (const Json& connection : profile["profile_connections"]) {
        // Entries of the wrong shape are passed over without failing the whole profile. The first
        // Twitch entry with a text address wins.
        if (!connection.is_object() || connection.value("platform", Json()) != "twitch" || !connection.value("url", Json()).is_string())
            continue;
        QString name = QUrl(toQString(connection["url"])).path();
        name.remove(QLatin1Char('/'));
        name = name.toLower();
        const QDateTime observed = now();
        // The start is set 3725 seconds before each read, so the stream appears to have run for 1
        // h 2 min 5 s whenever it is looked at.
        profile["live_activity"] = Json{{"source", "platform_api"},
                                        {"platform", "twitch"},
                                        {"url", "https://twitch.tv/" + toStd(name)},
                                        {"channel", toStd(name)},
                                        {"checked_at", instantText(observed)},
                                        {"expires_at", instantText(observed.addSecs(30))},
                                        {"title", "Soirée jeux de l’atelier"},
                                        {"started_at", instantText(observed.addSecs(-3725))}};
        return;
    }
}

// Must agree with addStreamingActivity, which accepts "twitch" and no other platform.
Json StandinService::liveStreamPlatforms()
{
    return Json{{"twitch", true}, {"kick", false}};
}

} // namespace qv::standin
