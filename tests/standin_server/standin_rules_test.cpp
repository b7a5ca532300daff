// Pure rules of the stand-in: personal-data detection, multipart parsing and password records.
#include "standin_server/kestrive_detector.h"
#include "standin_server/multipart.h"
#include "standin_server/password_hash.h"

#include <gtest/gtest.h>

namespace qv::standin {
namespace {

// Checks functions that need neither server nor database: detectPersonalData on short texts,
// parseMultipart on a hand-written body, and hashPassword together with verifyPassword. Each test
// sets input that must be accepted beside close variants that must not be.
TEST(PersonalDataDetection, FindsPhonesAddressesAndEmailsButNotOrdinaryNumbers)
{
    const struct
    {
        const char* text;
        QStringList kinds;
    } cases[] = {
        {"Appelle-moi au 06 12 34 56 78", {QStringLiteral("phone")}},
        {"+33 6 12 34 56 78", {QStringLiteral("phone")}},
        {"mon fixe : 01.23.45.67.89", {QStringLiteral("phone")}},
        {"(0)20 7946 0958", {QStringLiteral("phone")}},
        {"Je suis au 12 rue de la Paix", {QStringLiteral("address")}},
        {"RDV 3 bis avenue Foch", {QStringLiteral("address")}},
        {"écris à jo.doe+tag@mail.example", {QStringLiteral("email")}},
        {"221B Baker Street", {}}, // house numbers with a letter are not matched
        {"Au 5 rue Nationale, ou 0612345678, ou a@b.fr", {QStringLiteral("phone"), QStringLiteral("address"), QStringLiteral("email")}},
        {"J’ai 3 chats et 1 000 000 000 de raisons", {}},
        {"Sortie le 2024-05-01, version 1.2.3", {}},
        {"Score : 123456789", {}},
        {"@alice on se voit à 20 h ?", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detectPersonalData(QString::fromUtf8(c.text)), c.kinds) << c.text;
}

TEST(MultipartParsing, ReadsFieldsAndFilesAndRefusesMalformedBodies)
{
    // The image data holds a line break and two dashes that do not start the delimiter "--b0", so
    // they must stay in the data.
    const QByteArray body = "--b0\r\nContent-Disposition: form-data; name=\"csrf\"\r\n\r\ntok\r\n"
                            "--b0\r\nContent-Disposition: form-data; name=\"image\"; filename=\"a b.png\"\r\n"
                            "Content-Type: image/png\r\n\r\n\x89PNG\r\n--not-the-boundary\r\n"
                            "--b0--\r\n";
    // The boundary is quoted in the header but not in the body, so the quotes must be taken off
    // before the delimiter is searched for.
    const auto parts = parseMultipart("multipart/form-data; boundary=\"b0\"", body);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2);
    EXPECT_EQ((*parts)[0].name, QStringLiteral("csrf"));
    // A missing filename is what tells a plain field from a file.
    EXPECT_FALSE((*parts)[0].filename);
    EXPECT_EQ((*parts)[0].data, "tok");
    EXPECT_EQ((*parts)[1].filename, QStringLiteral("a b.png"));
    // The line break inside the data is kept, while the one just before the delimiter belongs to
    // the delimiter.
    EXPECT_EQ((*parts)[1].data, "\x89PNG\r\n--not-the-boundary");

    EXPECT_FALSE(parseMultipart("application/json", body));
    EXPECT_FALSE(parseMultipart("multipart/form-data", body));                  // no boundary
    // The last 10 bytes are the closing "--b0--" (6) and the line breaks on both sides of it (2 +
    // 2), so the body ends inside the image part.
    EXPECT_FALSE(parseMultipart("multipart/form-data; boundary=b0", body.left(body.size() - 10))); // cut short
    EXPECT_FALSE(parseMultipart("multipart/form-data; boundary=b0",
                                "--b0\r\nContent-Type: text/plain\r\n\r\nx\r\n--b0--")); // part without a name
}

TEST(PasswordRecords, AreSaltedAndVerifyOnlyTheRightPassword)
{
    // The count given here is written into the record, as the prefix check below shows.
    const QString first = hashPassword(QStringLiteral("mot de passe"), 1000);
    const QString second = hashPassword(QStringLiteral("mot de passe"), 1000);
    EXPECT_NE(first, second); // a fresh salt each time
    EXPECT_TRUE(first.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
    EXPECT_TRUE(verifyPassword(QStringLiteral("mot de passe"), first));
    // One trailing space makes another password: nothing is trimmed.
    EXPECT_FALSE(verifyPassword(QStringLiteral("mot de passe "), first));
    EXPECT_FALSE(verifyPassword(QStringLiteral("mot de passe"), QStringLiteral("plain text")));
    // Laid out like a real record but with a count of 0, which must be refused.
    EXPECT_FALSE(verifyPassword(QStringLiteral("mot de passe"), QStringLiteral("pbkdf2-sha256$0$AAAA$AAAA")));
}

} // namespace
} // namespace qv::standin
