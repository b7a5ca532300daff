/*
 * Checks how JSON observations of Spotify playback and of a live stream turn into typed objects,
 * and which Spotify authorization addresses pass. The tests share a fixed clock, `now`, so
 * freshness limits can be checked to the second without reading real time. `spotify()` and
 * `live()` return fresh, acceptable objects; a test changes a field or two, calls `parse` with
 * `now`, and compares the result. The tables put values on both sides of a limit next to each
 * other, so a limit moved by one step makes a named row fail.
 */
#include "json_literal.h"
#include "models/live_activity.h"
#include "models/spotify_activity.h"

#include <gtest/gtest.h>

#include <functional>

using qv::ActivityInstant;
using qv::Json;
using namespace std::chrono;

namespace {

// The result is dereferenced without a check, so the text has to be a valid instant. The second
// argument is the greatest number of fraction digits, here six.
ActivityInstant at(const char* text) { return *qv::parseActivityInstant(Json(text), 6); }

// Now is 12:00:10Z; the observation is 2.2 s old and valid for 30 s.
const ActivityInstant now = at("2026-12-16T12:00:10Z");

// Baseline that `parse` accepts at `now`. The spaces around the title and the second artist are
// deliberate, as they let the reading test prove trimming. Keep it valid: if one field here became
// unacceptable, the refusal rows would pass for the wrong reason.
Json spotify()
{
    return Json{{"source", "spotify_api"},
                {"is_playing", true},
                {"track_id", "4uLU6hMCjMI75M1A2tKUQC"},
                {"title", "  Un titre  "},
                {"album", "Album"},
                {"artists", {"Une", " Deux "}},
                {"checked_at", "2026-12-16T12:00:07.8Z"},
                {"expires_at", "2026-12-16T12:00:37.8Z"},
                {"duration_ms", 215000},
                {"progress_ms", 61500},
                {"external_url", "https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC"},
                {"image_url", "https://i.scdn.co/image/ab67616d0000b273"}};
}

// Baseline for live streams, observed 1.5 s before `now` and expiring exactly 30 s after the
// observation. The line feed in the title is deliberate, since the reading test checks that it
// disappears.
Json live()
{
    return Json{{"source", "platform_api"},
                {"platform", "twitch"},
                {"url", "https://twitch.tv/streamer_1"},
                {"channel", "streamer_1"},
                {"checked_at", "2026-12-16T12:00:08.5Z"},
                {"expires_at", "2026-12-16T12:00:38.5Z"},
                {"title", "Soirée\nspeedrun"},
                {"started_at", "2026-12-16T10:57:45Z"}};
}

// One row of a refusal table: `change` edits a copy of the baseline, and `accepted` says whether
// `parse` must still return a value afterwards.
struct Case
{
    const char* name;
    std::function<void(Json&)> change;
    bool accepted;
};

} // namespace

TEST(ActivityInstant, StrictFormAndRealDates)
{
    // The remainder of the time since the epoch divided by one second leaves the fraction alone,
    // so .123456 must come out as 123456 µs with no digit lost.
    EXPECT_EQ(qv::parseActivityInstant(Json("2026-12-16T12:00:07.123456Z"), 6)->time_since_epoch() % seconds{1},
              microseconds{123456});
    // 2024 is a leap year, so 29 February exists. The date check has to know the calendar, not
    // just a day range of 1 to 31.
    EXPECT_TRUE(qv::parseActivityInstant(Json("2024-02-29T23:59:59Z"), 3));
    // Near misses that break one rule at a time: a day that does not exist, hour 24, second 60,
    // seven fraction digits against a limit of six, an offset instead of Z, no zone, a space
    // instead of T, a trailing line feed, and a point with no digits after it.
    for (const char* text : {"2026-02-30T12:00:00Z", "2026-12-16T24:00:00Z", "2026-12-16T12:00:60Z",
                             "2026-12-16T12:00:00.1234567Z", "2026-12-16T12:00:00+00:00", "2026-12-16T12:00:00",
                             "2026-12-16 12:00:00Z", "2026-12-16T12:00:00Z\n", "2026-12-16T12:00:00.Z"})
        EXPECT_FALSE(qv::parseActivityInstant(Json(text), 6)) << text;
    // A number is refused even where it could be read as seconds since the epoch; the instant must
    // be text.
    EXPECT_FALSE(qv::parseActivityInstant(Json(1700000000), 6));
    // The live observations allow milliseconds only.
    EXPECT_TRUE(qv::parseActivityInstant(Json("2026-12-16T12:00:00.123Z"), 3));
    // Four digits against a limit of three: the instant is refused, not rounded to the
    // millisecond.
    EXPECT_FALSE(qv::parseActivityInstant(Json("2026-12-16T12:00:00.1234Z"), 3));
}

TEST(SpotifyActivity, ReadsTheObservation)
{
    const auto activity = QvSpotifyActivity::parse(spotify(), now);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->title(), "Un titre");
    EXPECT_EQ(activity->artists(), QStringList({"Une", "Deux"}));
    EXPECT_EQ(activity->trackPage().toString(), "https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC");
    ASSERT_TRUE(activity->image());
    EXPECT_EQ(activity->durationMs(), 215000);
    // 61.5 s observed 2.2 s ago: 63.7 s, shown as 1:03.
    EXPECT_EQ(activity->positionAt(now), 63700);
    EXPECT_EQ(QvSpotifyActivity::timeText(activity->positionAt(now)), "1:03");
    // 40 s after the observation the position has advanced by 30 s only, the span from
    // `checked_at` to `expires_at`: 91500 ms, not 101500. The track length of 215000 ms is not
    // what stops it here.
    EXPECT_EQ(activity->positionAt(activity->checkedAt() + seconds{40}), 61500 + 30000);
    // A clock behind the observation gives a negative elapsed time, which counts as zero, so the
    // position never drops below the observed 61500 ms.
    EXPECT_EQ(activity->positionAt(activity->checkedAt() - seconds{3}), 61500);
    // Minutes are not carried into hours: 4,500,000 ms reads 75:00, not 1:15:00.
    EXPECT_EQ(QvSpotifyActivity::timeText(75 * 60 * 1000), "75:00");
    // Milliseconds are cut, not rounded: 187.999 s counts as 187 s, which is 3 min 7 s. Rounding
    // would show 3:08.
    EXPECT_EQ(QvSpotifyActivity::timeText(187'999), "3:07");
}

TEST(SpotifyActivity, RefusesEveryMalformedOrStaleValue)
{
    // Builds a change that overwrites one field. Key and value are captured by copy because the
    // returned function runs later, in the loop, when these parameters no longer exist.
    const auto set = [](const char* key, Json value) { return [key, value](Json& v) { v[key] = value; }; };
    // Limits to keep in mind: the expiry lies strictly after `now` and at most 30 s after the
    // observation, which itself may be up to 5 s ahead of `now`. Lengths count code points before
    // trimming, so 298 letters and 3 spaces make 301 and are refused, while 300 emoji pass
    // although they take 1,200 bytes. The album may be empty but not absent. The image may be null
    // or absent, but an unacceptable one refuses the whole observation.
    const std::vector<Case> cases = {
        {"not playing", set("is_playing", false), false},
        {"playing as 1", set("is_playing", 1), false},
        {"other source", set("source", "spotify"), false},
        {"short track id", set("track_id", "4uLU6hMCjMI75M1A2tKUQ"), false},
        {"expiry 30 s after observation", set("expires_at", "2026-12-16T12:00:37.8Z"), true},
        {"expiry 31 s after observation", set("expires_at", "2026-12-16T12:00:38.8Z"), false},
        {"observation 5 s ahead",
         [](Json& v) { v["checked_at"] = "2026-12-16T12:00:15Z"; v["expires_at"] = "2026-12-16T12:00:30Z"; }, true},
        {"observation 6 s ahead",
         [](Json& v) { v["checked_at"] = "2026-12-16T12:00:16Z"; v["expires_at"] = "2026-12-16T12:00:30Z"; }, false},
        {"expiry now", set("expires_at", "2026-12-16T12:00:10Z"), false},
        {"observation on 30 February", set("checked_at", "2026-02-30T12:00:07Z"), false},
        {"seven fraction digits", set("checked_at", "2026-12-16T12:00:07.8000000Z"), false},
        {"numeric offset", set("checked_at", "2026-12-16T12:00:07+00:00"), false},
        {"duration 0", set("duration_ms", 0), false},
        {"duration over a day", set("duration_ms", 86400001), false},
        {"duration a day", set("duration_ms", 86400000), true},
        {"duration 215000.0", set("duration_ms", 215000.0), true},
        {"duration 215000.5", set("duration_ms", 215000.5), false},
        {"duration as text", set("duration_ms", "215000"), false},
        {"progress as text", set("progress_ms", "1"), false},
        {"21 artists", set("artists", Json(std::vector<std::string>(21, "A"))), false},
        {"20 artists", set("artists", Json(std::vector<std::string>(20, "A"))), true},
        {"blank artist", set("artists", Json::array({"A", "   "})), false},
        {"no artist", set("artists", Json::array()), false},
        {"artist of 161 code points", set("artists", Json::array({std::string(161, 'a')})), false},
        {"title of 301 code points, trimmed shorter", set("title", std::string(298, 'a') + "   "), false},
        {"title of 300 emoji", set("title", [] { std::string s; for (int i = 0; i < 300; ++i) s += "\xF0\x9F\x8E\xB5"; return s; }()), true},
        {"title with a line break", set("title", "a\nb"), false},
        {"blank title", set("title", "  "), false},
        {"album absent", [](Json& v) { v.erase("album"); }, false},
        {"album empty", set("album", ""), true},
        {"track page with a final slash", set("external_url", "https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC/"), false},
        {"track page with a query", set("external_url", "https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC?si=1"), false},
        {"image null", set("image_url", nullptr), true},
        {"image absent", [](Json& v) { v.erase("image_url"); }, true},
        {"image not a text", set("image_url", 5), false},
        {"image of another host", set("image_url", "https://images.example/image/ab67"), false},
        {"image of another path", set("image_url", "https://i.scdn.co/img/ab67"), false},
    };
    for (const Case& c : cases) {
        // A fresh baseline per row keeps one change from leaking into the next.
        Json value = spotify();
        c.change(value);
        EXPECT_EQ(QvSpotifyActivity::parse(value, now).has_value(), c.accepted) << c.name;
    }
    // JSON that is not an object gives an empty result; an exception here would fail the test.
    EXPECT_FALSE(QvSpotifyActivity::parse(Json::array(), now));
    EXPECT_FALSE(QvSpotifyActivity::parse(Json(), now));
}

TEST(SpotifyActivity, ProgressIsClampedThenTruncated)
{
    // Progress outside the track does not refuse the observation but is brought into 0 to 215000,
    // the baseline duration. Clamping has to come before the conversion to an integer: 1e300 does
    // not fit in 64 bits, and converting it directly is undefined in C++. The fraction is then
    // cut, so 1234.9 gives 1234.
    const struct
    {
        Json progress;
        qint64 expected;
    } cases[] = {{-500, 0}, {999999, 215000}, {1234.9, 1234}, {-0.5, 0}, {Json(1e300), 215000}};
    for (const auto& c : cases) {
        Json value = spotify();
        value["progress_ms"] = c.progress;
        const auto activity = QvSpotifyActivity::parse(value, now);
        // Stops the test on an empty result, because the next line dereferences it.
        ASSERT_TRUE(activity) << c.progress.dump();
        EXPECT_EQ(activity->progressMs(), c.expected) << c.progress.dump();
    }
}

TEST(SpotifyAuthorization, AcceptsOnlyTheServicesOwnRequest)
{
    const QUrl base("https://quorvane.example/");
    // State and challenge repeat different letters so that a `replace` further down hits one of
    // them and leaves the other alone. An unpadded base64url SHA-256 digest has 43 characters: 256
    // bits at 6 per character, rounded up.
    const QString state = QString(43, u'S');
    const QString challenge = QString(43, u'c');
    // Builds an acceptable address. `extra` lands at the very end, so it can add a parameter or a
    // fragment; `redirect` must already be percent-encoded, as it is inserted unchanged.
    const auto address = [&](const QString& extra, const QString& redirect = "https%3A%2F%2Fquorvane.example%2Fapi%2Fspotify.php") {
        return "https://accounts.spotify.com/authorize?client_id=0123456789abcdef0123456789ABCDEF&response_type=code"
               "&redirect_uri=" + redirect + "&scope=user-read-playback-state&state=" + state
               + "&code_challenge=" + challenge + "&code_challenge_method=S256" + extra;
    };
    const auto accepted = [&](const QString& text) {
        return qvSpotifyAuthorizationUri(Json(qv::toStd(text)), base).has_value();
    };
    EXPECT_TRUE(accepted(address("")));
    EXPECT_TRUE(accepted(address("&show_dialog=true")));
    EXPECT_TRUE(accepted(address("&show_dialog=false")));
    // The whole address is refused for one deviation, even a harmless-looking one: port 443 is
    // already the https default, yet writing it out fails. Unknown or repeated parameters fail
    // too, and the return address must match the host and path under `base` exactly, without a
    // final slash.
    const struct
    {
        const char* name;
        QString text;
    } refused[] = {
        {"unknown parameter", address("&prompt=none")},
        {"client id twice", address("&client_id=0123456789abcdef0123456789abcdef")},
        {"two scopes", QString(address("")).replace("user-read-playback-state", "user-read-playback-state+streaming")},
        {"plain challenge", QString(address("")).replace("S256", "plain")},
        {"show_dialog in capitals", address("&show_dialog=TRUE")},
        {"explicit port", QString(address("")).replace("accounts.spotify.com/", "accounts.spotify.com:443/")},
        {"fragment", address("#x")},
        {"other host", QString(address("")).replace("accounts.spotify.com", "accounts.spotify.example")},
        {"other path", QString(address("")).replace("/authorize?", "/authorize/?")},
        {"state of 42", QString(address("")).replace(state, QString(42, u'S'))},
        {"state of 44", QString(address("")).replace(state, QString(44, u'S'))},
        {"challenge of 42", QString(address("")).replace(challenge, QString(42, u'c'))},
        {"token flow", QString(address("")).replace("response_type=code", "response_type=token")},
        {"return to another host", address("", "https%3A%2F%2Fevil.example%2Fapi%2Fspotify.php")},
        {"return with a final slash", address("", "https%3A%2F%2Fquorvane.example%2Fapi%2Fspotify.php%2F")},
        {"8,193 characters", address("&show_dialog=true").leftJustified(8193, u'x')},
        {"user information", QString(address("")).replace("https://", "https://me@")},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(accepted(c.text)) << c.name;
    // The limit is on the whole text: exactly 8,192 characters may pass every other rule.
    const QString padded = address("&show_dialog=true");
    EXPECT_LE(padded.size(), 8192);
    EXPECT_FALSE(qvSpotifyAuthorizationUri(Json(5), base));
}

TEST(LiveActivity, ReadsTheObservation)
{
    const auto activity = QvLiveActivity::parse(live(), now);
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->channel().url, "https://twitch.tv/streamer_1");
    // The line feed is removed without a space in its place, so the two words join. A Spotify
    // title with a line break is refused instead.
    EXPECT_EQ(activity->title(), "Soiréespeedrun");
    ASSERT_TRUE(activity->startedAt());
    // From 10:57:45 to 12:00:10 is 1 h 2 min 25 s. From an hour up the seconds are dropped and the
    // minutes padded to two digits; below it, 247 s reads 4:07.
    EXPECT_EQ(QvLiveActivity::durationText(*activity->startedAt(), now), "1 h 02 min");
    EXPECT_EQ(QvLiveActivity::durationText(now - seconds{247}, now), "4:07");
    // A start slightly in the future shows zero instead of a negative duration.
    EXPECT_EQ(QvLiveActivity::durationText(now + seconds{3}, now), "0:00");
}

TEST(LiveActivity, RefusesWhatIsNotCanonicalOrFresh)
{
    const auto set = [](const char* key, Json value) { return [key, value](Json& v) { v[key] = value; }; };
    const std::vector<Case> cases = {
        {"other source", set("source", "spotify_api"), false},
        {"www. address", set("url", "https://www.twitch.tv/streamer_1"), false},
        {"m. address", set("url", "https://m.twitch.tv/streamer_1"), false},
        {"final slash", set("url", "https://twitch.tv/streamer_1/"), false},
        {"capitalised channel", set("channel", "Streamer_1"), false},
        {"other platform", set("platform", "youtube"), false},
        {"expiry 31 s after", set("expires_at", "2026-12-16T12:00:39.5Z"), false},
        {"expiry now", set("expires_at", "2026-12-16T12:00:10Z"), false},
        {"microseconds", set("checked_at", "2026-12-16T12:00:08.5000Z"), false},
        {"observation 6 s ahead",
         [](Json& v) { v["checked_at"] = "2026-12-16T12:00:16Z"; v["expires_at"] = "2026-12-16T12:00:30Z"; }, false},
        {"title not a text", set("title", 5), true},
        {"no start", [](Json& v) { v.erase("started_at"); }, true},
        {"invalid start", set("started_at", "yesterday"), true},
    };
    for (const Case& c : cases) {
        Json value = live();
        c.change(value);
        EXPECT_EQ(QvLiveActivity::parse(value, now).has_value(), c.accepted) << c.name;
    }
}

TEST(LiveActivity, TitleAndStartAreCleanedNeverRefused)
{
    // Each row must parse; what varies is what survives. A start up to 5 s ahead of `now` is kept,
    // one 6 s ahead is dropped, and so is one from 1999. A title that is too long is cut to 125
    // code points.
    const struct
    {
        const char* name;
        Json title;
        Json start;
        QString expectedTitle;
        bool hasStart;
    } cases[] = {
        {"200 code points cut to 125", std::string(200, 'a'), "2026-12-16T11:00:00Z", QString(125, u'a'), true},
        {"empty title", "", "2026-12-16T11:00:00Z", "", true},
        {"started in 1999", "t", "1999-12-31T23:59:59Z", "t", false},
        {"started 6 s ahead", "t", "2026-12-16T12:00:16Z", "t", false},
        {"started 10 s ahead", "t", "2026-12-16T12:00:20Z", "t", false},
        {"started 5 s ahead", "t", "2026-12-16T12:00:15Z", "t", true},
    };
    for (const auto& c : cases) {
        Json value = live();
        value["title"] = c.title;
        value["started_at"] = c.start;
        const auto activity = QvLiveActivity::parse(value, now);
        ASSERT_TRUE(activity) << c.name;
        EXPECT_EQ(activity->title(), c.expectedTitle) << c.name;
        EXPECT_EQ(activity->startedAt().has_value(), c.hasStart) << c.name;
    }
    // Cuts count code points: 125 emoji stay whole.
    Json value = live();
    std::string emoji;
    for (int i = 0; i < 130; ++i)
        emoji += "\xF0\x9F\x8E\xAE";
    value["title"] = emoji;
    // `QString::size()` counts UTF-16 units, and this emoji takes two, so 125 whole emoji give
    // 250. A cut counted in units would keep only 125 of them and split the last pair.
    EXPECT_EQ(QvLiveActivity::parse(value, now)->title().size(), 250);
}
