// Filter labels of the file dialogs in the current language.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/FileFilterText.h"
#include "app/VantorelApp.h"

namespace {

// One filter string before and after localizing. name becomes the suffix of the gtest case name,
// so it must be unique and hold only letters, digits and underscores.
struct FilterCase {
    const char* name;
    const char* filter;
    const char* expected;
};

// German texts for two labels; every other label keeps its English default.
class FileFilter : public ::testing::TestWithParam<FilterCase> {
protected:
    // Runs once before the first case, since the cases share one loaded table and do not change
    // it.
    static void SetUpTestSuite()
    {
        static QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ger.xml"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"(<?xml version="1.0" encoding="UTF-8"?><XMLLang id="0" version="1.0" language="German">)"
                R"(<Text id="spl_project_files" text="Projektdateien"/><Text id="spl_mpeg_audio" text="MPEG-Ton"/></XMLLang>)");
        f.close();
        ASSERT_TRUE(theApp.LoadLanguageFile(path));
    }
    // theApp outlives this suite, so the German table must go or later tests in the same program
    // would see it.
    static void TearDownTestSuite() { theApp.FreeLanguageTable(); }
};

TEST_P(FileFilter, TranslatesLabelsOnly)
{
    QString filter = QString::fromUtf8(GetParam().filter);
    // The filter is rewritten in place, so the copy made above is what gets compared.
    LocalizeFileFilter(filter);
    EXPECT_EQ(filter, QString::fromUtf8(GetParam().expected));
}

// In FirstOccurrenceInsideAWord the label is first found inside "MyProject files", where it does
// not count, and the later whole "Project files" then stays English too. DefaultDiffersInCase
// shows that an untranslated label still takes the spelling of its English default.
INSTANTIATE_TEST_SUITE_P(Cases, FileFilter,
    ::testing::Values(FilterCase {"LabelBeforeItsPattern", "Project files|*.ssp|", "Projektdateien|*.ssp|"},
        FilterCase {"LabelAfterABar", "Video Files|*.avi|project files|*.ssp|", "Video Files|*.avi|Projektdateien|*.ssp|"},
        FilterCase {"FirstOccurrenceInsideAWord", "MyProject files|*.x|Project files|*.ssp|", "MyProject files|*.x|Project files|*.ssp|"},
        FilterCase {"ShorterLabelInsideALongerOne", "MPEG Audio Files|*.mp3|", "MPEG-Ton Files|*.mp3|"},
        FilterCase {"DefaultDiffersInCase", "FLV files|*.flv|", "FLV Files|*.flv|"},
        FilterCase {"NoLabel", "*.*|*.*|", "*.*|*.*|"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
