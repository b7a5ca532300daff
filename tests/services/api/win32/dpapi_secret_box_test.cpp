/*
 * Checks the Windows secret box both ways: sealed text hides the cookie and opens to the original,
 * and unsealed text still reads.
 */
#include "services/api/session_secret_box.h"

#include <gtest/gtest.h>

TEST(DpapiSecretBox, SealsForTheUserAndReadsOlderPlainStores)
{
    auto box = makePlatformSecretBox();
    const std::string plain = R"({"/":{"sid":"sid=abc; Max-Age=3600;_crt=1"}})";
    const std::string sealed = box->seal(plain);
    EXPECT_EQ(sealed.find("sid=abc"), std::string::npos) << "the secret is not on disk in the clear";
    bool wasSealed = false;
    EXPECT_EQ(box->open(sealed, wasSealed), plain);
    EXPECT_TRUE(wasSealed);

    // Starts true so that the check below passes only if open resets it.
    bool legacySealed = true;
    EXPECT_EQ(box->open(R"(["host"])", legacySealed), R"(["host"])");
    EXPECT_FALSE(legacySealed) << "a plain store is read and reported for rewriting";

    bool damagedSealed = false;
    // Text marked as sealed must not fall back to being read as plain.
    EXPECT_FALSE(box->open("QVDPAPI1:not a blob", damagedSealed).has_value());
}
