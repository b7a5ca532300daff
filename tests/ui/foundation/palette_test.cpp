#include "ui/foundation/profile_theme_palette.h"
#include "ui/foundation/qv_palette.h"
#include "ui/foundation/qv_theme.h"

#include <gmock/gmock.h>

#include <optional>

namespace {

QString hex(const QColor& c)
{
    return QStringLiteral("%1").arg(c.rgba(), 8, 16, QLatin1Char('0')).toUpper();
}

QStringList roles(const QvPalette& p)
{
    return {hex(p.background()), hex(p.rail()),  hex(p.sidebar()), hex(p.panel()),
            hex(p.raised()),     hex(p.line()),  hex(p.text()),    hex(p.muted()),
            hex(p.faint()),      hex(p.accent()), hex(p.accentSoft())};
}

QvPalette::ColorMap midnightAsCustom()
{
    return {{"background", "#0b0d12"}, {"rail", "#0e1017"},  {"sidebar", "#11141c"}, {"panel", "#151923"},
            {"raised", "#1b202c"},     {"text", "#f4f6fb"}, {"muted", "#9099aa"},   {"accent", "#aab7ff"}};
}

TEST(Palette, BuiltInPalettesHaveTheirExactColoursInOrder)
{
    struct Row {
        const char* key;
        const char* label;
        const char* colours;
        bool light;
    };
    // background rail sidebar panel raised line text muted faint accent accentSoft
    const Row rows[] = {
        {"midnight", "Minuit", "FF0B0D12 FF0E1017 FF11141C FF151923 FF1B202C 17E2E8F5 FFF4F6FB FF9099AA FF5D6574 FFAAB7FF 1F9CAAFF", false},
        {"ocean", "Océan", "FF071218 FF091920 FF0C1D27 FF102530 FF163443 1CC7EFFF FFECFBFF FF8EB1C0 FF587885 FF6BD8FF 216BD8FF", false},
        {"forest", "Forêt", "FF0A120D FF0D1A11 FF112117 FF152A1D FF1C3927 1AD6FFE1 FFEFFBF2 FF94B59D FF5E7A66 FF8CE2A2 218CE2A2", false},
        {"ember", "Embraise", "FF15100E FF1D1411 FF261916 FF30201C FF422A23 1AFFE5D9 FFFFF4EE FFC6A294 FF896A60 FFFFAE79 24FFAE79", false},
        {"amoled", "AMOLED", "FF000000 FF000000 FF000000 FF050505 FF0A0A0A 21FFFFFF FFFAFAFA FFAAAAAA FF727272 FFD2D7FF 21D2D7FF", false},
        {"violet", "Violet", "FF110B1B FF160D25 FF1A1029 FF241638 FF302048 1CEBDAFF FFF7EFFF FFBDA6CE FF796689 FFC79AFF 24C79AFF", false},
        {"rose", "Rose", "FF190D15 FF21101B FF29121F FF351A2A FF462239 1AFFDEEE FFFFF1F7 FFD2A8BA FF8C6878 FFFF9CC6 24FF9CC6", false},
        {"slate", "Ardoise", "FF101317 FF14191F FF192027 FF202832 FF29333F 1ADDE9F2 FFF0F5F8 FFAAB9C4 FF6F818E FF9DC6DD 249DC6DD", false},
        {"jade", "Jade", "FF071614 FF091E1A FF0D2822 FF10352D FF17463B 1ACBFFEA FFEAFFF5 FF96C7B4 FF5F8878 FF65E2B0 2465E2B0", false},
        {"aurora", "Aurore", "FF0C1120 FF10162A FF151D35 FF1D2946 FF273557 1ADCEBFF FFEEF5FF FFA9BBDC FF697DA2 FF8DB5FF 248DB5FF", false},
        {"crimson", "Rouge", "FF16090C FF1D0D11 FF281116 FF36171D FF492029 1CFFDEE2 FFFFF3F4 FFD7A8AE FF93676E FFFF697B 26FF697B", false},
        {"ivory", "Clair", "FFF4F6FA FFE4E8F0 FFECF0F5 FFFFFFFF FFF7F9FC 21202F46 FF202B3A FF5F6D7D FF7B8796 FF466EE8 21466EE8", true},
        {"cobalt", "Cobalt", "FF091126 FF0C1834 FF102040 FF142B52 FF1C3B6C 1BD3E5FF FFEFF6FF FF9CB9DE FF617DA5 FF62A0FF 2462A0FF", false},
        {"grape", "Raisin", "FF180A20 FF210D2C FF2C113A FF3A194B FF4E2364 1AFFDCFF FFFFF1FF FFD2A6D8 FF8D668F FFEE89F7 24EE89F7", false},
        {"steam", "Steam", "FF101B27 FF16263A FF1B2D42 FF20364C FF29455F 299AD0F2 FFEAF6FF FFA7C3D6 FF6F91AA FF66C0F4 2E66C0F4", false},
    };
    const auto& options = QvPalette::options();
    ASSERT_EQ(options.size(), 15);
    for (int i = 0; i < 15; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.key);
        EXPECT_EQ(options[i].key, QString::fromUtf8(row.key));
        EXPECT_EQ(options[i].label, QString::fromUtf8(row.label));
        const QvPalette p = QvPalette::fromName(QString::fromUtf8(row.key));
        EXPECT_EQ(p.name(), QString::fromUtf8(row.key));
        EXPECT_EQ(roles(p).join(' '), QString::fromUtf8(row.colours));
        EXPECT_EQ(p.isLight(), row.light);
    }
}

TEST(Palette, UnknownRetiredOrMissingNamesGiveMidnight)
{
    const std::optional<QString> names[] = {QStringLiteral("windows-xp"), QString(), QStringLiteral("MIDNIGHT"),
                                            QStringLiteral("sunset"), std::nullopt};
    for (const auto& name : names) {
        SCOPED_TRACE(name.value_or("<none>").toStdString());
        EXPECT_EQ(QvPalette::fromName(name), QvPalette::fromName(QStringLiteral("midnight")));
    }
    EXPECT_EQ(QvPalette().name(), "midnight");
    // A context no theme was ever set on reads midnight too.
    QObject loose;
    EXPECT_EQ(QvPalette::of(&loose), QvPalette());
}

TEST(Palette, CustomThemeTakesItsEightColoursWhateverItsBase)
{
    const QvPalette p = QvPalette::fromCustomColors(midnightAsCustom());
    EXPECT_EQ(p.name(), "custom");
    EXPECT_FALSE(p.isLight());
    EXPECT_EQ(hex(p.background()), "FF0B0D12");
    EXPECT_EQ(hex(p.rail()), "FF0E1017");
    EXPECT_EQ(hex(p.sidebar()), "FF11141C");
    EXPECT_EQ(hex(p.panel()), "FF151923");
    EXPECT_EQ(hex(p.raised()), "FF1B202C");
    EXPECT_EQ(hex(p.text()), "FFF4F6FB");
    EXPECT_EQ(hex(p.muted()), "FF9099AA");
    EXPECT_EQ(hex(p.accent()), "FFAAB7FF");
    EXPECT_EQ(p.faint(), p.muted());
    EXPECT_EQ(p.accentSoft(), p.raised());
    EXPECT_EQ(p.line().rgb(), p.text().rgb());
    EXPECT_NEAR(p.line().alphaF(), 0.14, 0.001);
}

TEST(Palette, LightnessFollowsBackgroundLuminanceStrictlyAboveHalf)
{
    // #bcbcbc has luminance 0.5029, #bbbbbb 0.4969; the threshold itself is dark.
    struct Case {
        const char* background;
        bool light;
    } cases[] = {{"#bcbcbc", true}, {"#bbbbbb", false}, {"#ffffff", true}, {"#000000", false}};
    for (const auto& c : cases) {
        auto colors = midnightAsCustom();
        colors[0].second = QString::fromUtf8(c.background);
        EXPECT_EQ(QvPalette::fromCustomColors(colors).isLight(), c.light) << c.background;
        EXPECT_EQ(QvPalette::fromName("ivory").withChannelColors({{"background", c.background}}).isLight(), c.light);
    }
}

TEST(Palette, ChannelThemeRecoloursAllButNameAndRail)
{
    const QvPalette ivory = QvPalette::fromName(QStringLiteral("ivory"));
    const QvPalette p = ivory.withChannelColors({{"background", "#101010"},
                                                 {"surface", "#202020"},
                                                 {"text", "#f0f0f0"},
                                                 {"muted", "#a0a0a0"},
                                                 {"accent", "#80c0ff"}});
    EXPECT_EQ(p.name(), "ivory");
    EXPECT_EQ(p.rail(), ivory.rail());
    EXPECT_FALSE(p.isLight());
    EXPECT_EQ(hex(p.background()), "FF101010");
    EXPECT_EQ(hex(p.sidebar()), "FF101010");
    EXPECT_EQ(hex(p.panel()), "FF202020");
    EXPECT_EQ(hex(p.raised()), "FF202020");
    EXPECT_EQ(hex(p.accentSoft()), "FF202020");
    EXPECT_EQ(hex(p.faint()), "FFA0A0A0");
    EXPECT_EQ(hex(p.accent()), "FF80C0FF");
    EXPECT_NEAR(p.line().alphaF(), 0.14, 0.001);
}

TEST(Palette, LerpBlendsColoursAndSwitchesNameAndLightnessAtHalf)
{
    const QvPalette midnight = QvPalette::fromName(QStringLiteral("midnight"));
    const QvPalette ivory = QvPalette::fromName(QStringLiteral("ivory"));

    const QvPalette early = midnight.lerp(ivory, 0.49);
    EXPECT_EQ(early.name(), "midnight");
    EXPECT_FALSE(early.isLight());

    const QvPalette half = midnight.lerp(ivory, 0.5);
    EXPECT_EQ(half.name(), "ivory");
    EXPECT_TRUE(half.isLight());
    EXPECT_NEAR(half.background().redF(), (0x0B + 0xF4) / 2.0 / 255.0, 1e-4);
    EXPECT_NEAR(half.background().greenF(), (0x0D + 0xF6) / 2.0 / 255.0, 1e-4);
    EXPECT_NEAR(half.background().blueF(), (0x12 + 0xFA) / 2.0 / 255.0, 1e-4);
    // Translucent roles blend their alpha too.
    EXPECT_NEAR(half.line().alphaF(), (0x17 + 0x21) / 2.0 / 255.0, 1e-4);

    EXPECT_EQ(midnight.lerp(ivory, 0.0), midnight);
    EXPECT_EQ(midnight.lerp(ivory, 1.0), ivory);
}

TEST(Palette, CopyWithKeepsNameAndRailUnlessGiven)
{
    const QvPalette ocean = QvPalette::fromName(QStringLiteral("ocean"));
    QvPalette::Roles roles{Qt::red, Qt::green, Qt::blue, Qt::gray, true, Qt::black, Qt::darkGray,
                           Qt::white, Qt::cyan, Qt::magenta, Qt::yellow, std::nullopt, std::nullopt};
    const QvPalette same = ocean.copyWith(roles);
    EXPECT_EQ(same.name(), "ocean");
    EXPECT_EQ(same.rail(), ocean.rail());
    EXPECT_EQ(same.accent(), QColor(Qt::red));
    EXPECT_TRUE(same.isLight());
    roles.name = QStringLiteral("x");
    roles.rail = QColor(Qt::darkRed);
    const QvPalette renamed = ocean.copyWith(roles);
    EXPECT_EQ(renamed.name(), "x");
    EXPECT_EQ(renamed.rail(), QColor(Qt::darkRed));
}

TEST(Theme, OnAccentColourDependsOnPaletteKind)
{
    auto custom = [](const char* accent) {
        auto colors = midnightAsCustom();
        colors[7].second = QString::fromUtf8(accent);
        return QvPalette::fromCustomColors(colors);
    };
    EXPECT_EQ(hex(qvTheme(custom("#ffffff")).onPrimary), "FF000000");
    EXPECT_EQ(hex(qvTheme(custom("#2f2f2f")).onPrimary), "FFFFFFFF");
    EXPECT_EQ(hex(qvTheme(QvPalette::fromName(QStringLiteral("ivory"))).onPrimary), "FFFFFFFF");
    for (const auto& option : QvPalette::options()) {
        if (option.key == "ivory")
            continue;
        EXPECT_EQ(hex(qvTheme(QvPalette::fromName(option.key)).filledButtonForeground), "FF111521") << option.key.toStdString();
    }
    const QvThemeData t = qvTheme(QvPalette::fromName(QStringLiteral("ocean")));
    EXPECT_EQ(t.surface, t.palette.panel());
    EXPECT_EQ(t.primaryContainer, t.palette.accentSoft());
    EXPECT_EQ(hex(t.error), "FFEF7777");
    EXPECT_NEAR(t.selectedText.alphaF(), 0.28, 0.002);
}

// The lit row of a menu or list (the theme's highlight over the surfaces that hold them) stands out from
// its surface in every built-in palette, the light one included, and in personal and channel themes, whose
// accentSoft is one of their opaque surfaces.
TEST(Theme, HighlightedRowsStandOutInEveryKindOfPalette)
{
    const auto over = [](const QColor& top, const QColor& below) {
        const double a = top.alphaF();
        return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)),
                                float(top.greenF() * a + below.greenF() * (1 - a)),
                                float(top.blueF() * a + below.blueF() * (1 - a)));
    };
    std::vector<std::pair<std::string, QvPalette>> palettes;
    for (const auto& option : QvPalette::options())
        palettes.emplace_back(option.key.toStdString(), QvPalette::fromName(option.key));
    palettes.emplace_back("personal dark", QvPalette::fromCustomColors(midnightAsCustom()));
    palettes.emplace_back("personal light", QvPalette::fromCustomColors(
        {{"background", "#f4f6fa"}, {"rail", "#e4e8f0"}, {"sidebar", "#ecf0f5"}, {"panel", "#ffffff"},
         {"raised", "#f7f9fc"}, {"text", "#202b3a"}, {"muted", "#5f6d7d"}, {"accent", "#466ee8"}}));
    palettes.emplace_back("channel", QvPalette::fromName(QStringLiteral("midnight")).withChannelColors(
        {{"background", "#10141c"}, {"surface", "#1a2230"}, {"text", "#eef2f8"}, {"muted", "#8a96a8"},
         {"accent", "#ffb454"}}));
    for (const auto& [label, palette] : palettes) {
        const QvThemeData t = qvTheme(palette);
        for (const QColor& surface : {t.palette.raised(), t.palette.panel(), t.palette.sidebar()})
            EXPECT_GE(QvPalette::contrast(over(t.highlight, surface), surface), 1.2)
                << label << " over " << surface.name().toStdString();
    }
    // Dark built-in palettes keep their translucent accent as it is.
    const QvThemeData ocean = qvTheme(QvPalette::fromName(QStringLiteral("ocean")));
    EXPECT_EQ(ocean.highlight, ocean.palette.accentSoft());
}

// ---------------------------------------------------------------------------------------------------------

TEST(ProfilePalette, ReadableGradientIsKept)
{
    const QvProfileThemePalette p("#1c2030", "#34395b", "#aeb4ff"); // "Nuit violette"
    EXPECT_EQ(p.foregroundColor(), QColor(Qt::white));
    EXPECT_EQ(hex(p.gradientPrimary()), "FF1C2030");
    EXPECT_EQ(hex(p.gradientSecondary()), "FF34395B");
    EXPECT_EQ(p.colors().name(), "profile");
    EXPECT_FALSE(p.colors().isLight());
}

TEST(ProfilePalette, LightCardHasBlackTextAndSurfaceMixedTowardWhite)
{
    const QvProfileThemePalette p("#fffaf0", "#e8cfa5", "#684312"); // "Ivoire"
    EXPECT_EQ(p.foregroundColor(), QColor(Qt::black));
    EXPECT_TRUE(p.colors().isLight());
    EXPECT_EQ(p.surface(), QvProfileThemePalette::mix(p.gradientPrimary(), Qt::white, 0.08));
    EXPECT_EQ(p.colors().background(), p.surface());
    EXPECT_EQ(p.colors().raised(), p.gradientPrimary());
}

TEST(ProfilePalette, UnreadableAccentFallsBackToTextButButtonsKeepIt)
{
    const char* presets[][3] = {{"#102a24", "#376b57", "#9ce7b8"}, {"#281727", "#ab5265", "#ffc8a8"}};
    for (const auto& preset : presets) {
        SCOPED_TRACE(preset[0]);
        const QvProfileThemePalette p(preset[0], preset[1], preset[2]);
        EXPECT_EQ(p.foregroundColor(), QColor(Qt::white));
        EXPECT_EQ(p.accentText(), QColor(Qt::white));
        EXPECT_EQ(p.onAccent(), QColor(Qt::black));
        EXPECT_EQ(p.theme().primary, p.accent());
        EXPECT_EQ(p.theme().filledButtonForeground, QColor(Qt::black));
        EXPECT_EQ(p.theme().textButtonForeground, QColor(Qt::white));
    }
    // An accent equal to the text colour, or a dark accent on a dark card.
    EXPECT_EQ(QvProfileThemePalette("#101010", "#202020", "#ffffff").accentText(), QColor(Qt::white));
    EXPECT_EQ(QvProfileThemePalette("#101010", "#202020", "#000040").accentText(), QColor(Qt::white));
}

TEST(ProfilePalette, BothGradientEndsMoveByTheSameFraction)
{
    const QvProfileThemePalette p("#ffffff", "#000000", "#336699");
    EXPECT_EQ(p.foregroundColor(), QColor(Qt::black));
    EXPECT_EQ(hex(p.gradientPrimary()), "FFFFFFFF");
    EXPECT_EQ(hex(p.gradientSecondary()), "FF757575"); // 117 on each channel: i = 46
    EXPECT_EQ(QvProfileThemePalette::mix(Qt::black, Qt::white, 0.45), QColor(115, 115, 115));
}

TEST(ProfilePalette, HelpersAtTheirEdges)
{
    EXPECT_DOUBLE_EQ(QvProfileThemePalette::contrast(QColor("#7a3e9d"), QColor("#7a3e9d")), 1.0);
    EXPECT_NEAR(QvProfileThemePalette::contrast(Qt::black, Qt::white), 21.0, 1e-9);
    // #777777 favours black (4.69 against 4.48), #757575 white; a half-way mix rounds halves up.
    EXPECT_EQ(QvProfileThemePalette::foreground(QColor("#777777")), QColor(Qt::black));
    EXPECT_EQ(QvProfileThemePalette::foreground(QColor("#757575")), QColor(Qt::white));
    EXPECT_EQ(QvProfileThemePalette::mix(QColor(0, 0, 0), QColor(1, 3, 5), 0.5), QColor(1, 2, 3));
}

} // namespace
