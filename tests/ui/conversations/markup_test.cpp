#include "ui/conversations/message_markup.h"

#include <gtest/gtest.h>

using qv::Json;
using namespace qv::conversations;
using Kind = MarkupSpan::Kind;

namespace {

// A compact picture of the spans: "text" for plain, "[link:text]", "{@mention#id}", "<b:…>", "<s:…>",
// "<sp:…>", "<i:…>", so that a table can state each rule in one line.
QString sketch(const std::vector<MarkupSpan>& spans)
{
    QString out;
    for (const MarkupSpan& span : spans) {
        switch (span.kind) {
        case Kind::Plain: out += span.text; break;
        case Kind::Link: out += QStringLiteral("[link:%1]").arg(span.text); break;
        case Kind::Mention: out += QStringLiteral("{%1#%2}").arg(span.text).arg(span.memberId); break;
        case Kind::Bold: out += QStringLiteral("<b:%1>").arg(span.text); break;
        case Kind::Strike: out += QStringLiteral("<s:%1>").arg(span.text); break;
        case Kind::Spoiler: out += QStringLiteral("<sp:%1>").arg(span.text); break;
        case Kind::Italic: out += QStringLiteral("<i:%1>").arg(span.text); break;
        }
    }
    return out;
}

const std::vector<Json> kMentions = {
    {{"username", "Noa"}, {"id", 4}},
    {{"username", "Noam"}, {"id", "9"}},
    {{"username", "sans_id"}},
    {{"username", "zero"}, {"id", 0}},
    {{"username", ""}, {"id", 5}},
    {{"id", 6}},
};

} // namespace

TEST(MessageMarkup, EachRuleOfTheMarkup)
{
    const struct
    {
        const char* body;
        const char* spans;
    } cases[] = {
        {"Bonjour à tous", "Bonjour à tous"},
        // Links: trailing punctuation runs are split off whole; the scheme in any case.
        {"Voir https://exemple.fr.", "Voir [link:https://exemple.fr]."},
        {"https://exemple.fr/a?!...", "[link:https://exemple.fr/a]?!..."},
        {"HTTPS://Exemple.fr/x", "[link:HTTPS://Exemple.fr/x]"},
        {"(https://exemple.fr/a<b>c)", "([link:https://exemple.fr/a]<b>c)"},
        {"\"voir https://a.example/x\" puis", "\"voir [link:https://a.example/x]\" puis"},
        {"<a href=\"https://a.example/p.png\">", "<a href=\"[link:https://a.example/p.png]\">"},
        {"https://exemple.fr/**a**~~b~~||c||", "[link:https://exemple.fr/**a**~~b~~||c||]"},
        // A no-break space ends a link like a blank.
        {"https://exemple.fr\u00a0suite", "[link:https://exemple.fr]\u00a0suite"},
        {"http://:80 reste", "http://:80 reste"},
        {"http://.", "http://."},
        // Mentions: the longest name first, an allowed character or the end after it, any case.
        {"@Noam!", "{@Noam#9}!"},
        {"@noa, salut", "{@noa#4}, salut"},
        {"@Noamx", "@Noamx"},
        {"@NOAM", "{@NOAM#9}"},
        {"mail@noa", "mail{@noa#4}"},
        {"@sans_id et @zero", "{@sans_id#0} et {@zero#0}"},
        {"@inconnu", "@inconnu"},
        // Bold, strike and spoiler may span lines; italic may not, nor hold an asterisk.
        {"**gras\nsur deux**", "<b:gras\nsur deux>"},
        {"~~barré~~ et ||caché\nici||", "<s:barré> et <sp:caché\nici>"},
        {"*pen\nché*", "*pen\nché*"},
        {"*penché*", "<i:penché>"},
        {"**a*", "*<i:a>"},
        // Markup inside markup stays plain text of that style.
        {"**@Noa https://exemple.fr**", "<b:@Noa https://exemple.fr>"},
        {"||*non*||", "<sp:*non*>"},
        {"** **", "<b: >"},
        {"~~~~", "~~~~"},
    };
    for (const auto& c : cases) {
        const std::vector<MarkupSpan> spans = messageBodySpans(QString::fromUtf8(c.body), kMentions);
        EXPECT_EQ(sketch(spans), QString::fromUtf8(c.spans)) << c.body;
    }
}

TEST(MessageMarkup, SpansCarryWhatTheViewNeeds)
{
    const auto spans = messageBodySpans(QStringLiteral("Lien https://Exemple.fr/é?q=1. Et @noam"), kMentions);
    ASSERT_EQ(spans.size(), 5u);
    EXPECT_EQ(spans[1].kind, Kind::Link);
    // The address is the encoded one, its host lower-cased; the text is as typed.
    EXPECT_EQ(spans[1].text, QStringLiteral("https://Exemple.fr/é?q=1"));
    EXPECT_EQ(spans[1].url.toString(QUrl::FullyEncoded), QStringLiteral("https://exemple.fr/%C3%A9?q=1"));
    // The punctuation after a link is a span of its own, before the text that follows.
    EXPECT_EQ(spans[2].text, QStringLiteral("."));
    EXPECT_EQ(spans[3].text, QStringLiteral(" Et "));
    EXPECT_EQ(spans[4].memberId, 9);

    EXPECT_TRUE(messageBodySpans(QString(), kMentions).empty());
    // Without mentions nothing is a mention, and an empty list never matches.
    EXPECT_EQ(sketch(messageBodySpans(QStringLiteral("@Noa"), {})), QStringLiteral("@Noa"));
    // A later entry with the same name in another case wins.
    const std::vector<Json> twice = {{{"username", "Noa"}, {"id", 4}}, {{"username", "NOA"}, {"id", 8}}};
    EXPECT_EQ(sketch(messageBodySpans(QStringLiteral("@noa"), twice)), QStringLiteral("{@noa#8}"));
    // Names are literals, not patterns.
    const std::vector<Json> dotted = {{{"username", "a.b"}, {"id", 3}}};
    EXPECT_EQ(sketch(messageBodySpans(QStringLiteral("@axb @a.b"), dotted)), QStringLiteral("@axb {@a.b#3}"));
}

TEST(MessageMarkup, FirstHttpUrl)
{
    const struct
    {
        const char* text;
        const char* url; // empty: none
    } cases[] = {
        {"rien ici", ""},
        {"https://un.fr et https://deux.fr", "https://un.fr"},
        {"voir https://un.fr/page.", "https://un.fr/page"},
        {"http://. puis https://deux.fr", ""},
        {"HTTP://Un.fr", "http://un.fr"},
        {"\"https://un.fr/x\"", "https://un.fr/x"},
    };
    for (const auto& c : cases) {
        const auto url = firstHttpUrl(QString::fromUtf8(c.text));
        EXPECT_EQ(url ? url->toString(QUrl::FullyEncoded) : QString(), QString::fromUtf8(c.url)) << c.text;
    }
}
