// The friend link and its QR code: which names can be shared, the link, the version kept clear of the logo,
// the alignment modules drawn again over it, the module size, and the dialog's copy.
#include "ui/profile/friend_share.h"

#include <gtest/gtest.h>

namespace qv::profile {
namespace {

// The unit is counted as a whole, so an emoji made of two UTF-16 units repeated 40 times gives a
// string of size 80 that still holds 40 code points.
QString repeated(const QString& unit, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

TEST(FriendShare, WhichNamesCanBeShared)
{
    const QString emoji = QString::fromUtf8("😀");
    // The length limits are 2 to 40 code points, not UTF-16 units. One emoji has a QString size of
    // 2 and is still refused, while 40 of them have a size of 80 and pass. An ordinary blank is
    // refused at either end but accepted inside the name; control characters and line separators
    // are refused even in the middle.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("J"), false},
        {QStringLiteral("Jo"), true},
        {repeated(QStringLiteral("a"), 40), true},
        {repeated(QStringLiteral("a"), 41), false},
        {emoji + emoji, true},                        // one code point each
        {emoji, false},
        {repeated(emoji, 40), true},
        {repeated(emoji, 41), false},
        {QStringLiteral(" Jean"), false},
        {QStringLiteral("Jean "), false},
        {QString::fromUtf8("\u00A0Jean\u00A0"), true}, // a non-breaking space is not a blank
        {QString::fromUtf8("Je\u0085an"), false},
        {QString::fromUtf8("Je\u2028an"), false},
        {QString::fromUtf8("Je\u2029an"), false},
        {QStringLiteral("Je\tan"), false},
        {QStringLiteral("Je") + QChar(0x7F), false},
        {QStringLiteral("Jean") + QChar(0xD83D), false}, // lone high surrogate
        {QChar(0xDE00) + QStringLiteral("Jean"), false}, // lone low surrogate
        {QStringLiteral("Jean Dupont"), true},
    };
    for (const auto& [name, accepted] : cases)
        EXPECT_EQ(isFriendShareUsername(name), accepted) << name.toStdString();
    // An unpaired surrogate has no UTF-8 form, so such a name could not be carried faithfully in a
    // link. The second check makes sure that a proper pair is not mistaken for two loose halves.
    EXPECT_TRUE(hasUnpairedSurrogate(QString(QChar(0xD83D))));
    EXPECT_FALSE(hasUnpairedSurrogate(emoji));
}

TEST(FriendShare, TheLinkCarriesTheNameAsAQueryComponent)
{
    // The host is taken from a generated link, so the expectation below fixes the scheme, path and
    // query without tying the test to one host.
    const QString host = QUrl(friendShareUri(QStringLiteral("Jo")).toString()).host();
    EXPECT_EQ(friendShareUri(QStringLiteral("Jean Dupont")).toString(QUrl::FullyEncoded),
              QStringLiteral("https://") + host + QStringLiteral("/app.html?add_friend=Jean+Dupont"));
    // A space is written as a plus sign, so a real plus has to become %2B or it would be read back
    // as a space. The ampersand and the equals sign are escaped too, since they would otherwise
    // end the value or start another parameter.
    EXPECT_EQ(friendShareUri(QString::fromUtf8("Zoé&co=1+2")).query(QUrl::FullyEncoded),
              QStringLiteral("add_friend=Zo%C3%A9%26co%3D1%2B2"));
    EXPECT_THROW(friendShareUri(QStringLiteral(" Jo")), FriendShareUsernameError);
}

TEST(FriendShare, AlignmentPositionsFollowTheStandard)
{
    // From version 2 on, the first centre is 6 and the last is 4 * version + 10, for example 138
    // for version 32. When the distance does not divide evenly, the first gap takes the
    // difference: version 32 goes 28 modules from 6 to 34, then 26 each time.
    EXPECT_TRUE(alignmentPositions(1).empty());
    EXPECT_EQ(alignmentPositions(2), (std::vector<int>{6, 18}));
    EXPECT_EQ(alignmentPositions(7), (std::vector<int>{6, 22, 38}));
    EXPECT_EQ(alignmentPositions(14), (std::vector<int>{6, 26, 46, 66}));
    EXPECT_EQ(alignmentPositions(29), (std::vector<int>{6, 30, 54, 78, 102, 126}));
    EXPECT_EQ(alignmentPositions(32), (std::vector<int>{6, 34, 60, 86, 112, 138}));
    EXPECT_EQ(alignmentPositions(40), (std::vector<int>{6, 30, 58, 86, 114, 142, 170}));
}

TEST(FriendShare, TheVersionsWhoseLogoCoreStaysClear)
{
    std::vector<int> clear;
    for (int version = 1; version <= 40; ++version)
        if (friendQrHasClearLogoCore(version))
            clear.push_back(version);
    // The gaps in this list decide the jumps tested below: nothing is clear from 7 to 13, from 21
    // to 28, or from 35 to 40.
    EXPECT_EQ(clear, (std::vector<int>{1, 2, 3, 4, 5, 6, 14, 15, 16, 17, 18, 19, 20, 29, 31, 32, 33, 34}));
}

TEST(FriendShare, TheMatrixUsesTheFirstClearVersionFromTheSmallest)
{
    // Texts whose smallest level-H version is 7 and 35 (byte mode: 7 holds 64 bytes at H, 35 holds 1,000 or so).
    QString seven = QStringLiteral("https://q.example/app.html?add_friend=") + repeated(QStringLiteral("a"), 14);
    // The text grows one byte at a time until it needs version 7, and the assertion after the loop
    // catches a start that was already too long.
    while (smallestFriendQrVersion(seven.toUtf8()) < 7)
        seven += u'a';
    ASSERT_EQ(smallestFriendQrVersion(seven.toUtf8()), 7);
    // Versions 7 to 13 are not clear, so the search ends at 14, whose side is 17 + 4 * 14 = 73
    // modules. A centred logo of 13 leaves (73 - 13) / 2 = 30 modules before it.
    const FriendQrMatrix at14 = friendQrMatrix(seven);
    EXPECT_EQ(at14.version, 14);
    EXPECT_EQ(at14.size, 73);
    EXPECT_EQ(friendQrLogoModules(at14.size), 13);
    EXPECT_TRUE(protectedQrModules(at14).empty()); // the patterns at 26 and 46 stay outside 30 to 42

    QString long35 = repeated(QStringLiteral("b"), 900);
    while (smallestFriendQrVersion(long35.toUtf8()) < 35)
        long35 += u'b';
    ASSERT_EQ(smallestFriendQrVersion(long35.toUtf8()), 35);
    // No version from 35 to 40 is clear, so the smallest one that holds the text is kept instead
    // of failing.
    EXPECT_EQ(friendQrMatrix(long35).version, 35);

    QString at29text = repeated(QStringLiteral("c"), 400);
    // Any smallest version from 21 to 29 leads to 29, so the exact start does not need an
    // assertion here.
    while (smallestFriendQrVersion(at29text.toUtf8()) < 21)
        at29text += u'c';
    const FriendQrMatrix at29 = friendQrMatrix(at29text);
    EXPECT_EQ(at29.version, 29);
    EXPECT_EQ(at29.size, 133);
    EXPECT_EQ(friendQrLogoModules(at29.size), 23);
    // The four patterns at (54|78, 54|78) each reach 4 modules into the logo range 55 to 77.
    const std::vector<QrModule> redrawn = protectedQrModules(at29);
    // A pattern spans two modules on either side of its centre: 54 covers 52 to 56 and 78 covers
    // 76 to 80. Inside the logo that leaves 55, 56, 76 and 77 on each axis, hence 4 * 4 = 16
    // modules.
    EXPECT_EQ(redrawn.size(), 16u);
    for (const QrModule& module : redrawn) {
        EXPECT_TRUE(module.row >= 55 && module.row <= 77 && module.column >= 55 && module.column <= 77);
        EXPECT_EQ(module.dark, at29.dark(module.row, module.column));
    }
    // Version 1 redraws nothing.
    EXPECT_TRUE(protectedQrModules(friendQrMatrix(QStringLiteral("Jo"))).empty());
}

TEST(FriendShare, ModulesAreHalfPixelsAndAtLeastHalfAPixel)
{
    EXPECT_EQ(friendQrModuleSize(320, 73), 3.5); // floor(640 / 81) / 2
    EXPECT_EQ(friendQrModuleSize(1000, 73), 3.5); // at most 320
    // 144 pixels are 288 halves, shared by 25 + 8 = 33 modules: 8 whole halves each, so 4.0.
    EXPECT_EQ(friendQrModuleSize(144, 25), 4.0);
    // 60 halves over 81 modules round down to zero, so the half-pixel minimum applies and the code
    // becomes wider than the space asked for.
    EXPECT_EQ(friendQrModuleSize(30, 73), 0.5); // under (N + 8) / 2
}

TEST(FriendShare, TheDialogCopiesTheLinkUnlessStreamerModeProtectsIt)
{
    FriendShareDialogState share;
    bool clipboardWorks = true;
    bool protectedNow = false;
    QString copied;
    // Both callbacks capture the locals by reference, so the test changes their answers later
    // without installing them again.
    share.setClipboard([&](const QString& text) {
        if (clipboardWorks)
            copied = text;
        return clipboardWorks;
    });
    share.setProtected([&] { return protectedNow; });
    share.setUsername(QStringLiteral("Jean Dupont"));
    ASSERT_TRUE(share.valid());
    EXPECT_TRUE(share.link().endsWith(QStringLiteral("/app.html?add_friend=Jean+Dupont")));
    share.copy();
    EXPECT_EQ(copied, share.link());
    EXPECT_EQ(share.message(), QStringLiteral("Lien copié."));
    clipboardWorks = false;
    share.copy();
    EXPECT_EQ(share.message(), QStringLiteral("Copie indisponible : sélectionnez le lien."));
    // Another name clears the message; streamer mode makes copying do nothing.
    share.setUsername(QStringLiteral("Noah"));
    EXPECT_EQ(share.message(), QString());
    protectedNow = true;
    clipboardWorks = true;
    share.copy();
    EXPECT_EQ(share.message(), QString());
    // The clipboard would accept text again at this point, so a copy still holding the previous
    // name's link shows that nothing was written.
    EXPECT_NE(copied, share.link());
    share.setUsername(QStringLiteral("J"));
    EXPECT_FALSE(share.valid());
    // A refused name empties the link, so the one for the previous name cannot stay on display.
    EXPECT_EQ(share.link(), QString());
}

} // namespace
} // namespace qv::profile
