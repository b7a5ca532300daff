/*
 * Checks how the personal, channel and profile theme documents are read, refused and written back.
 * Each format is fed a valid document first and then copies with one thing changed, so a refusal
 * can be traced to that change. Reading lower-cases the hex colours, and writing gives a fixed
 * shape that is compared as text. Throwing entry points are checked by their exact French message
 * through one helper, the tryParse ones by an empty result.
 */
#include "models/model_errors.h"
#include "models/theme_documents.h"
#include "json_literal.h"

#include <gtest/gtest.h>

using qv::Json;

namespace {

// Gives the message of a QvFormatError, or an empty string when the call succeeds. Any other
// exception type escapes and fails the test, so an unexpected error cannot pass for a format
// refusal.
QString formatError(const std::function<void()>& f)
{
    try {
        f();
    } catch (const QvFormatError& e) {
        return e.message();
    }
    return QString();
}

// A readable dark personal palette.
Json personal()
{
    // The five surfaces share one dark colour, so a test that changes a single surface knows which
    // one breaks a rule. Text, muted and accent have capitals on purpose, to make the lower-casing
    // visible.
    return j(R"({"version": 1, "base": "ocean", "colors": {"background": "#101010", "rail": "#101010",
        "sidebar": "#101010", "panel": "#101010", "raised": "#101010", "text": "#FFFFFF", "muted": "#AAAAAA",
        "accent": "#8888FF"}})");
}
} // namespace

TEST(ThemeDocuments, PersonalThemeFormat)
{
    const auto theme = QvCustomTheme::fromJson(personal());
    // Entry 5 is text: the five surfaces take 0 to 4.
    EXPECT_EQ(theme.colors()[5].second, "#ffffff");
    EXPECT_EQ(theme.toJson().dump(),
              R"({"version":1,"base":"ocean","colors":{"background":"#101010","rail":"#101010","sidebar":"#101010",)"
              R"("panel":"#101010","raised":"#101010","text":"#ffffff","muted":"#aaaaaa","accent":"#8888ff"}})");
    Json xp = personal();
    // This base is accepted but comes back as midnight, unlike an unknown base such as sunset
    // below, which is an error.
    xp["base"] = "windows-xp";
    EXPECT_EQ(QvCustomTheme::fromJson(xp).toJson()["base"], "midnight");

    const QString unsupported = QStringLiteral("Ce format de thème personnel n’est pas pris en charge.");
    const QString palette = QStringLiteral("Palette de couleurs invalide.");
    const QString keys = QStringLiteral("La palette doit contenir uniquement les couleurs attendues.");
    const QString format = QStringLiteral("Utilisez une couleur au format #RRGGBB pour chaque champ.");
    // Each call starts from a fresh document, so cases cannot affect one another. A key that is
    // absent, such as name, is added and becomes an unexpected field.
    const auto with = [](const char* key, const Json& value) {
        Json d = personal();
        d[key] = value;
        return d;
    };
    const auto colour = [](const char* key, const Json& value) {
        Json d = personal();
        d["colors"][key] = value;
        return d;
    };
    Json noColors = personal();
    noColors.erase("colors");
    // Swapping raised for surface keeps the count at eight, so the keys message can only come from
    // comparing names.
    Json surfaceForRaised = personal();
    surfaceForRaised["colors"].erase("raised");
    surfaceForRaised["colors"]["surface"] = "#101010";
    // The version must be the integer 1: both the text "1" and the number 1.0 are refused. A
    // colour that is not a string spoils the palette as a whole, while a string of the wrong form,
    // such as #abc, gets the message about #RRGGBB.
    const std::pair<Json, QString> cases[] = {
        {with("version", "1"), unsupported}, {with("version", 1.0), unsupported}, {with("name", "x"), unsupported},
        {with("base", 3), unsupported}, {with("base", "sunset"), QStringLiteral("Le thème de base n’est pas reconnu.")},
        {noColors, palette}, {colour("text", 5), palette}, {colour("extra", "#000000"), keys},
        {surfaceForRaised, keys}, {colour("text", "#abc"), format}, {colour("text", "aabbcc"), format},
    };
    for (const auto& [doc, message] : cases)
        EXPECT_EQ(formatError([&] { QvCustomTheme::fromJson(doc); }), message) << doc.dump();
}

TEST(ThemeDocuments, ContrastRulesInOrder)
{
    // Applies the changes to a readable palette and returns the first broken rule, or an empty
    // string. Only names already in the palette are changed, so a misspelt one would silently test
    // the unchanged colours.
    const auto validate = [](std::initializer_list<std::pair<const char*, const char*>> changes) {
        QvColorMap colors{{"background", "#101010"}, {"rail", "#101010"}, {"sidebar", "#101010"}, {"panel", "#101010"},
                          {"raised", "#101010"}, {"text", "#ffffff"}, {"muted", "#aaaaaa"}, {"accent", "#8888ff"}};
        for (const auto& [k, v] : changes)
            for (auto& e : colors)
                if (e.first == k)
                    e.second = v;
        return QvCustomTheme::validateColors(colors).value_or(QString());
    };
    EXPECT_EQ(validate({}), "");
    // Surfaces are taken in order, text rule then muted rule on each: a muted failure on the background comes
    // before a text failure on a later surface, and on one surface the text failure comes first.
    EXPECT_EQ(validate({{"raised", "#ffffff"}, {"muted", "#111111"}}),
              "Le texte secondaire manque de contraste sur un fond (minimum 3).");
    // Text equal to the background has contrast 1, and the muted colour is almost as close, so
    // both rules fail on the first surface.
    EXPECT_EQ(validate({{"text", "#101010"}, {"muted", "#111111"}}),
              "Le texte doit rester lisible sur tous les fonds (contraste 4,5 minimum).");
    // #202020 on #101010 gives about 1.17, well under 3, while text and muted still pass.
    EXPECT_EQ(validate({{"accent", "#202020"}}), "La couleur d’accent manque de contraste sur un fond (minimum 3).");
    // White has luminance 1 and black 0, so the ratio is (1 + 0.05) / (0 + 0.05) = 21.
    EXPECT_NEAR(qvColorContrast("#000000", "#ffffff"), 21.0, 1e-9);
    EXPECT_NEAR(qvColorLuminance("#ffffff"), 1.0, 1e-9);
}

TEST(ThemeDocuments, ChannelTheme)
{
    const Json valid = j(R"({"version": 1, "colors": {"background": "#000000", "surface": "#111111",
        "text": "#FFFFFF", "muted": "#aaaaaa", "accent": "#8888ff"}})");
    const auto theme = QvChannelTheme::tryParse(valid);
    ASSERT_TRUE(theme);
    EXPECT_EQ(theme->toJson()["colors"]["text"], "#ffffff");
    Json extra = valid;
    extra["name"] = "x";
    // Black text on the black background is well formed, so only the contrast check can refuse it.
    Json unreadable = valid;
    unreadable["colors"]["text"] = "#000000";
    for (const Json& bad : {extra, unreadable, j(R"({"version": 2, "colors": {}})"), j("[]"), j("\"x\"")})
        EXPECT_FALSE(QvChannelTheme::tryParse(bad)) << bad.dump();
    // The document that tryParse turned into an empty result throws here, with a message of its
    // own for this format.
    EXPECT_EQ(formatError([&] { QvChannelTheme::fromJson(extra); }),
              "Ce format de thème serveur n’est pas pris en charge.");
}

TEST(ThemeDocuments, ProfileTheme)
{
    // The fields arrive out of order and leave as version, primary, secondary, accent, so the
    // output does not depend on the input order.
    const auto t = QvProfileTheme::tryParse(j(R"({"accent": "#FFFFFF", "version": 1, "primary": "#000000", "secondary": "#111111"})"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->toJson().dump(), R"({"version":1,"primary":"#000000","secondary":"#111111","accent":"#ffffff"})");
    for (const char* bad : {R"({"version": 1, "primary": "#000000", "secondary": "#111111", "accent": "#ffffff", "x": 1})",
                            R"({"version": 1, "primary": "#000000", "secondary": "#111111"})",
                            R"({"version": 2, "primary": "#000000", "secondary": "#111111", "accent": "#ffffff"})",
                            R"({"version": 1, "primary": "#000", "secondary": "#111111", "accent": "#ffffff"})",
                            "[]"})
        EXPECT_FALSE(QvProfileTheme::tryParse(j(bad))) << bad;
    // The constructor checks its colours too, here one with five digits, so a theme built in code
    // meets the same format rule as one read from JSON.
    EXPECT_EQ(formatError([] { QvProfileTheme("#000000", "#12345", "#ffffff"); }), "Utilisez une couleur au format #RRGGBB.");
    EXPECT_EQ(QvProfileTheme::presets().front().first, "Nuit violette");
    EXPECT_EQ(QvProfileTheme::presets().size(), 4u);
}
