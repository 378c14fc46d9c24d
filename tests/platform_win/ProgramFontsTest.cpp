// The faces the windows name are drawn with fixed families, whatever other look-alikes the
// machine has installed (Nimbus Sans answers for "Arial" once the URW fonts are there).
#include <QFontInfo>
#include <gtest/gtest.h>

#include "platform/win/Gdi.h"
#include "platform/win/ProgramFonts.h"

namespace {

struct FaceCase {
    const char* face;
    const char* family;
    bool windowsFace = true;
};

class ProgramFontsTest : public ::testing::TestWithParam<FaceCase> {};

TEST_P(ProgramFontsTest, AWindowsFaceIsDrawnWithItsFixedFamily)
{
    const FaceCase& c = GetParam();
    LOGFONTW lf;
    lf.lfHeight = -12;
    lf.lfFaceName = QString::fromLatin1(c.face);
    // What the painter really gets, through each way the code makes a font.
    EXPECT_EQ(QFontInfo(FontFromLogFont(lf)).family().toStdString(), c.family);
    EXPECT_EQ(QFontInfo(ProgramFont(QString::fromLatin1(c.face), 12)).family().toStdString(), c.family);
    // A QFont that names a Windows face directly.
    if (c.windowsFace) {
        EXPECT_EQ(QFontInfo(QFont(QString::fromLatin1(c.face))).family().toStdString(), c.family);
    }
}

INSTANTIATE_TEST_SUITE_P(Faces, ProgramFontsTest,
                         ::testing::Values(FaceCase {"Arial", "Liberation Sans"}, FaceCase {"arial", "Liberation Sans"},
                                           FaceCase {"Verdana", "DejaVu Sans"}, FaceCase {"Tahoma", "DejaVu Sans"},
                                           FaceCase {"Courier New", "Liberation Mono"},
                                           FaceCase {"Calibri", "Carlito"},
                                           // GDI's stand-in for a face nobody has, and for none.
                                           FaceCase {"Normal5", "Liberation Sans", false},
                                           FaceCase {"", "Liberation Sans", false}));

TEST(ProgramFonts, AnInstalledFamilyIsKeptAndTheDefaultIsFixed)
{
    EXPECT_EQ(ProgramFontFamily(QStringLiteral("DejaVu Sans Mono")), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(QFontInfo(QFont()).family().toStdString(), "DejaVu Sans");
}

} // namespace
