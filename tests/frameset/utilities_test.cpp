/*
 * Checks power, zero padding, file name, integer parsing and rectangle helpers against fixed
 * inputs and results, each test standing alone with no state shared between them.
 */
#include "frameset/exception.h"
#include "frameset/rect.h"
#include "frameset/utilities.h"

#include <gtest/gtest.h>

TEST(Utilities, IntegerPower)
{
    EXPECT_EQ(IntegerPower(10, 0), 1);
    // A negative exponent gives 1, the same as exponent 0, not a fraction cut to 0.
    EXPECT_EQ(IntegerPower(10, -3), 1);
    EXPECT_EQ(IntegerPower(10, 3), 1000);
    EXPECT_EQ(IntegerPower(-2, 3), -8);
    EXPECT_EQ(IntegerPower(2, 32), 0);  // wraps like a 32-bit product
}

TEST(Utilities, ZeroPaddedKeepsTheLastDigits)
{
    // The digit count is exact, not a minimum: 1234 with 3 loses its leading 1, and with 0 nothing
    // is left of 5.
    const struct {
        int value, digits;
        const char* text;
    } cases[] = {{7, 3, "007"}, {42, 3, "042"}, {1234, 3, "234"}, {1000, 3, "000"}, {0, 3, "000"}, {5, 1, "5"}, {5, 0, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ZeroPadded(c.value, c.digits), c.text) << c.value << "," << c.digits;
}

TEST(Utilities, FileNameParts)
{
    // A dot counts as an extension only after the last slash, so "/art.old/walk" has none. The
    // folder keeps its closing slash.
    const struct {
        const char* path;
        const char* nameWithoutExt;
        const char* folder;
        const char* ext;
    } cases[] = {
        {"/art/walk.qrn", "walk", "/art/", ".qrn"},
        {"/art/walk", "walk", "/art/", ""},
        {"/art.old/walk", "walk", "/art.old/", ""},
        {"walk.tar.gz", "walk.tar", "", ".gz"},
        {"/art/", "", "/art/", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NameWithoutExt(c.path), c.nameWithoutExt) << c.path;
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    }
    EXPECT_EQ(ChangeFileExt("/art.old/walk", ".qrn"), "/art.old/walk.qrn");
    EXPECT_EQ(ChangeFileExt("/art/walk.bmp", ".qrn"), "/art/walk.qrn");
}

TEST(Utilities, StrToIntAcceptsThePlatformForms)
{
    EXPECT_EQ(StrToInt("42"), 42);
    EXPECT_EQ(StrToInt("  -7"), -7);
    EXPECT_EQ(StrToInt("+3"), 3);
    EXPECT_EQ(StrToInt("$1F"), 31);
    EXPECT_EQ(StrToInt("-2147483648"), INT32_MIN);
    // Hexadecimal may fill all 32 bits and is read as a signed pattern, while decimal 2147483648
    // is refused below.
    EXPECT_EQ(StrToInt("$FFFFFFFF"), -1);
}

TEST(Utilities, StrToIntRejectsWithTheConversionMessage)
{
    // Spaces may lead, as in "  -7", but not follow.
    for (const char* text : {"", " ", "yes", "12a", "1 ", "$", "2147483648", "--1", "1.5", "0x10", "0X1f", "-0x1"}) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const Exception& e) {
            // The message quotes the text untrimmed, even when it is empty.
            EXPECT_EQ(e.Message(), QString("'%1' is not a valid integer value").arg(text));
        }
    }
}

TEST(Utilities, DefaultRectangle)
{
    EXPECT_TRUE(TXRect(TRect{0, 0, 1, 1}).IsDefault());
    EXPECT_FALSE(TXRect(TRect{0, 0, 1, 2}).IsDefault());
    EXPECT_FALSE(TXRect(TRect{0, 0, 0, 0}).IsDefault());
    TXRect r(TRect{1, 2, 3, 4});
    r.SetRect(TRect{0, 0, 1, 1});
    EXPECT_TRUE(r.IsDefault());
}
