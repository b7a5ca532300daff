/*
 * Pins down which texts parseStudyInvite turns into a study code and which it refuses. Links are
 * built at run time from the two host functions, so the cases follow a change of host without
 * edits. Accepted links are parsed both with and without the bare-code flag and must give the same
 * code, while the refused texts run with the flag on, the more permissive of the two calls.
 */
#include "models/game_activity_artwork.h"
#include "models/study_invite.h"

#include <gtest/gtest.h>

namespace {

// Sixteen lowercase hex digits repeated four times, 64 characters, so left(63) below is exactly
// one short.
const QString kCode = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

TEST(StudyInvite, AcceptsTheLinkFormsAndTheBareCodeOnlyWhenAllowed)
{
    const QString web = GameActivityArtwork::serviceWebHost();
    const QString invite = serviceInvitationHost();
    const QStringList accepted = {
        QStringLiteral("https://%1/study/%2").arg(invite, kCode),
        QStringLiteral("https://%1/invite/study/%2").arg(web, kCode),
        QStringLiteral("https://www.%1/invite/study/%2").arg(web, kCode),
        QStringLiteral("quorvane://study/%1").arg(kCode),
        QStringLiteral("  https://%1/app.html?study_invite=%2\n").arg(web, kCode),
        QStringLiteral("https://www.%1/app.html?invite_code=%2").arg(web, kCode),
    };
    for (const QString& link : accepted) {
        EXPECT_EQ(parseStudyInvite(link), std::optional<QString>(kCode)) << qPrintable(link);
        EXPECT_EQ(parseStudyInvite(link, true), std::optional<QString>(kCode)) << qPrintable(link);
    }
    // The flag admits a code without a link, and the leading blank is trimmed as it is for links.
    EXPECT_EQ(parseStudyInvite(QStringLiteral(" ") + kCode, true), std::optional<QString>(kCode));
    EXPECT_FALSE(parseStudyInvite(kCode));

    // Most entries stay one detail away from an accepted form. The last would decode to 64 valid
    // hex characters, %61 being a, so its refusal shows that escapes are not decoded into a code.
    const QStringList refused = {
        kCode.toUpper(),
        kCode.left(63),
        QStringLiteral("https://%1/study/%2").arg(invite, kCode.toUpper()),
        QStringLiteral("http://%1/study/%2").arg(invite, kCode),
        QStringLiteral("HTTPS://%1/study/%2").arg(invite, kCode),
        QStringLiteral("https://%1/study/%2/").arg(invite, kCode),
        QStringLiteral("https://%1/study/%2?x=1").arg(invite, kCode),
        QStringLiteral("https://%1/study/%2").arg(web, kCode),
        QStringLiteral("https://%1:443/study/%2").arg(invite, kCode),
        QStringLiteral("https://evil.example/invite/study/%1").arg(kCode),
        QStringLiteral("https://%1/app.html?study_invite=%2&x=1").arg(web, kCode),
        QStringLiteral("https://%1/x/../invite/study/%2").arg(web, kCode),
        QStringLiteral("quorvane://study/%1%2").arg(QStringLiteral("%61"), kCode.mid(1)),
    };
    for (const QString& text : refused)
        EXPECT_FALSE(parseStudyInvite(text, true)) << qPrintable(text);
}

} // namespace
