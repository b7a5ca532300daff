// The soundboard's clip values, entrance sounds and the addresses a sound may be played from.
#include "services/sounds/soundboard_clip.h"

#include <gtest/gtest.h>

namespace {

using qv::Json;

TEST(SoundboardClip, ParsesLenientlyAndKeepsOnlyValidClips)
{
    struct Case {
        const char* map;
        std::optional<std::array<qint64, 3>> parts; // source, start, end
        double volume = 1.0;
    };
    const Case cases[] = {
        {R"({"duration_ms":5000})", std::array<qint64, 3>{5000, 0, 5000}},
        {R"({"source_duration_ms":"60000","start_ms":0,"end_ms":1000})", std::array<qint64, 3>{60000, 0, 1000}},
        {R"({"source_duration_ms":60001,"start_ms":0,"end_ms":1000})", std::nullopt},
        {R"({"source_duration_ms":9000,"start_ms":1000,"end_ms":8000})", std::array<qint64, 3>{9000, 1000, 8000}},
        {R"({"source_duration_ms":9000,"start_ms":1000,"end_ms":8001})", std::nullopt},
        {R"({"source_duration_ms":9000,"start_ms":2000,"duration_ms":3000})", std::array<qint64, 3>{9000, 2000, 5000}},
        {R"({"duration_ms":5000,"volume":"0.5"})", std::array<qint64, 3>{5000, 0, 5000}, 0.5},
        {R"({"duration_ms":5000,"volume":"loud"})", std::nullopt},
        {R"({"duration_ms":5000,"volume":1.01})", std::nullopt},
        {R"({"duration_ms":5000,"volume":true})", std::nullopt},
        {R"({"duration_ms":5000,"start_ms":"one","end_ms":1000})", std::nullopt},
        {R"({"duration_ms":5000,"start_ms":3000,"end_ms":3000})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        const auto clip = SoundboardClip::parse(qv::parseJson(c.map));
        ASSERT_EQ(clip.has_value(), c.parts.has_value());
        if (!clip)
            continue;
        EXPECT_EQ(clip->sourceLengthMs(), (*c.parts)[0]);
        EXPECT_EQ(clip->clipStartMs(), (*c.parts)[1]);
        EXPECT_EQ(clip->clipEndMs(), (*c.parts)[2]);
        EXPECT_DOUBLE_EQ(clip->clipVolume(), c.volume);
    }
    EXPECT_EQ(qv::dumpJson(SoundboardClip::make(9000, 1000, 3000, 1.0)->toJson()),
              R"({"source_duration_ms":9000,"start_ms":1000,"end_ms":3000,"duration_ms":2000,"volume":1.0})");
}

TEST(VoiceEntranceSound, AcceptsOnlyItsOwnFolderAndLimits)
{
    const QString file = QStringLiteral("uploads/voice-entrance/") + QString(48, u'a') + QStringLiteral(".ogg");
    const auto entrance = [&](const QString& url, const Json& volume, const Json& duration) {
        Json map = {{"type", "voice_entrance"}, {"url", qv::toStd(url)}, {"volume", volume}, {"duration_ms", duration}};
        return VoiceEntranceSound::parse(map);
    };
    EXPECT_TRUE(entrance(file, 1.0, 7000));
    EXPECT_TRUE(entrance(file, "0.5", "1"));
    EXPECT_FALSE(entrance(file, 1.0, 7001));
    EXPECT_FALSE(entrance(file, 1.0, 0));
    EXPECT_FALSE(entrance(file, 1.5, 100));
    EXPECT_FALSE(entrance(QStringLiteral("uploads/soundboard/") + QString(48, u'a') + QStringLiteral(".ogg"), 1.0, 100));
    EXPECT_FALSE(entrance(file + QStringLiteral("\n"), 1.0, 100));
    EXPECT_FALSE(VoiceEntranceSound::parse(Json{{"type", "soundboard"}, {"url", qv::toStd(file)}, {"volume", 1}, {"duration_ms", 10}}));
}

TEST(SoundboardMediaAddress, PlaysOnlyTheServersOwnUploads)
{
    const QUrl base(QStringLiteral("https://quorvane.example/app/"));
    const struct {
        const char* path;
        const char* address; // empty: refused
    } cases[] = {
        {"uploads/soundboard/a1.ogg", "https://quorvane.example/app/uploads/soundboard/a1.ogg"},
        {"https://quorvane.example/uploads/x.ogg", "https://quorvane.example/uploads/x.ogg"},
        {"uploads/../secret.ogg", ""},
        {"uploads/a%2F..%2Fb.ogg", ""},
        {"uploads\\a.ogg", ""},
        {"/uploads/a.ogg", ""},
        {"//evil.example/uploads/a.ogg", ""},
        {"media/a.ogg", ""},
        {"http://quorvane.example/uploads/a.ogg", ""},
        {"https://evil.example/uploads/a.ogg", ""},
        {"https://user@quorvane.example/uploads/a.ogg", ""},
        {"file:///etc/passwd", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto address = soundboardMediaAddress(QString::fromUtf8(c.path), base);
        EXPECT_EQ(address ? address->toString() : QString(), QString::fromUtf8(c.address)) << c.path;
    }
}

} // namespace
