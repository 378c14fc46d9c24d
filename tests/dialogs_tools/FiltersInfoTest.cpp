// The filter list on a real preview graph: rows in reverse enumeration order with the FFmpeg
// library behind each, the copied text, the saved file, and the component report's entries.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "dialogs/FiltersInfo.h"
#include "platform/dshow/DShowGuids.h"
#include "platform/dshow/FilterModuleInfo.h"
#include "platform/dshow/qt/QtRenderers.h"
#include "platform/shell/FileDialogs.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Menu.h"

namespace {

// A media fixture is rendered into a filter graph, and what the filter window shows, copies and
// saves is compared with the graph itself or the window's own text. RenderedGraph returns null
// when creation or rendering fails, so callers check it before filling the window, and the window
// is filled before DoModal. Clicks run inside the modal hook because DoModal returns only once the
// run is over, while further hooks answer for the file dialog and the popup menu. The remaining
// tests fill the component report by hand and sample pixels of both windows.
ComPtr<IGraphBuilder> RenderedGraph(const QString& fixture)
{
    RegisterQtRenderers();
    ComPtr<IGraphBuilder> g;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_IGraphBuilder, reinterpret_cast<void**>(g.GetAddressOf()));
    if (!g)
        return g;
    const QString path = FixturePath(fixture);
    // QString already holds UTF-16, so its buffer serves as the path without conversion; path is a
    // named local so that the buffer outlives the call.
    if (FAILED(g->RenderFile(reinterpret_cast<const char16_t*>(path.utf16()), nullptr)))
        g.Reset();
    return g;
}

TEST(FiltersInfo, RowsReverseTheGraphWithLibrariesAndTheTextIsCopiedAndSaved)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ComPtr<IGraphBuilder> graph = RenderedGraph(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(graph);
    std::vector<GraphFilterInfo> enumerated;
    ASSERT_EQ(DescribeGraphFilters(graph.Get(), enumerated), S_OK);
    ASSERT_GE(enumerated.size(), 4u) << "source, demultiplexer, decoders, renderers";

    CDialogShowFiltersInfo window;
    // The refused null graph must leave the window usable, since the same object is filled for
    // real on the next line.
    EXPECT_EQ(window.FillFromGraph(nullptr), E_POINTER);
    ASSERT_EQ(window.FillFromGraph(graph.Get()), S_OK);
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("filters.txt"));
    SetFileDialogHook([&](const FileDialogRequest& r, QStringList& out) {
        EXPECT_FALSE(r.open);
        EXPECT_EQ(r.defaultSuffix, QStringLiteral("txt"));
        EXPECT_EQ(r.initialPath, QStringLiteral("Filters"));
        out = {saved};
        return SHELL_IDOK;
    });
    // Starts as false so that the check after the run fails if the hook was never called.
    bool propertiesGrayed = false;
    SetModalDialogHook([&](CDialog*) {
        propertiesGrayed = !window.GetDlgItem(IDC_FILTERS_PROPERTIES)->isEnabled();
        if (const QString shots = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR"); !shots.isEmpty())
            window.grab().save(shots + QStringLiteral("/s8-taskdlg-preview-filters-graph.png"));
        QTest::mouseClick(window.GetDlgItem(int(ID_FILTERS_COPY_ALL)), Qt::LeftButton);
        QTest::mouseClick(window.GetDlgItem(int(ID_FILTERS_SAVE_ALL)), Qt::LeftButton);
        QTest::mouseClick(window.GetDlgItem(IDC_FILTERS_CLOSE), Qt::LeftButton);
        return -99;
    });
    // IDOK has to come from the Close button, as the hook itself returns -99.
    EXPECT_EQ(int(window.DoModal()), IDOK);
    SetModalDialogHook(nullptr);
    SetFileDialogHook(nullptr);
    EXPECT_TRUE(propertiesGrayed);

    CListCtrl& list = window.List();
    const int n = int(enumerated.size());
    ASSERT_EQ(list.GetItemCount(), n);
    const QRegularExpression version(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"));
    int demuxRows = 0, decoderRows = 0;
    QString expectedText;
    for (int row = 0; row < n; ++row) {
        // Row 0 holds the filter enumerated last. With five filters, row 0 maps to index 4 and row
        // 4 to index 0, while the first column still counts up from 1.
        const GraphFilterInfo& f = enumerated[size_t(n - 1 - row)];
        EXPECT_EQ(list.GetItemText(row, 0), QString::number(row + 1));
        EXPECT_EQ(list.GetItemText(row, 1), f.name);
        const QString path = list.GetItemText(row, 3);
        EXPECT_FALSE(path.isEmpty()) << f.name.toStdString();
        if (path.contains(QStringLiteral("libavformat"))) {
            ++demuxRows;
            EXPECT_TRUE(version.match(list.GetItemText(row, 2)).hasMatch()) << list.GetItemText(row, 2).toStdString();
        }
        if (path.contains(QStringLiteral("libavcodec"))) {
            ++decoderRows;
            EXPECT_TRUE(version.match(list.GetItemText(row, 2)).hasMatch());
        }
        // A tab follows each of the four columns, the last included, so a row ends in a tab and
        // then CR LF.
        for (int c = 0; c < 4; ++c)
            expectedText += list.GetItemText(row, c) + QLatin1Char('\t');
        expectedText += QStringLiteral("\r\n");
    }
    EXPECT_EQ(demuxRows, 1);
    EXPECT_GE(decoderRows, 2) << "the video and the audio decoders";

    QString copied;
    ASSERT_TRUE(GetClipboardText(&copied));
    EXPECT_EQ(copied, expectedText);
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Guards the two byte reads below against an empty file.
    ASSERT_GE(bytes.size(), 2);
    EXPECT_FALSE(uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) << "no byte-order mark";
    // The file must hold the raw UTF-16 units in the machine's byte order. size() counts 16-bit
    // units, hence the doubling, and leaves out the terminating zero.
    EXPECT_EQ(bytes, QByteArray(reinterpret_cast<const char*>(expectedText.utf16()), expectedText.size() * 2));
}

// A right click on a row selects it and opens the menu where the button was released; the
// menu's Copy All puts the rows on the clipboard.
TEST(FiltersInfo, RightClickOnARowSelectsItAndOpensTheMenu)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ComPtr<IGraphBuilder> graph = RenderedGraph(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(graph);
    CDialogShowFiltersInfo window;
    ASSERT_EQ(window.FillFromGraph(graph.Get()), S_OK);
    // Empties the clipboard first, so that text left by an earlier test cannot satisfy the
    // comparison at the end.
    SetClipboardText(QString());
    std::vector<QPoint> menuAt;
    std::vector<int> selectedWhenShown;
    bool propertiesGrayed = false;
    // Stands in for the menu: it notes the position, the selection and the Properties state at the
    // moment of opening, then returns Copy All as if the user had picked it.
    SetPopupMenuRunner([&](QMenu* menu, QPoint at) {
        menuAt.push_back(at);
        selectedWhenShown.push_back(window.List().GetNextItem(-1, LVNI_SELECTED));
        propertiesGrayed = !FindMenuCommand(menu, IDC_FILTERS_PROPERTIES)->isEnabled();
        return UINT(ID_FILTERS_COPY_ALL);
    });
    std::vector<QPoint> clicked;
    SetModalDialogHook([&](CDialog*) {
        CListCtrl& list = window.List();
        // Two rows are clicked in turn, because only the second click can show that the selection
        // moves instead of growing.
        for (const int row : {1, 2}) {
            const QPoint at = list.GetItemRect(row).center();
            // The menu position arrives in screen coordinates, so the clicked point is converted
            // before the two are compared.
            clicked.push_back(list.mapToGlobal(at));
            QTest::mouseClick(&list, Qt::RightButton, {}, at);
            // Delivers whatever the click posted before the next row is clicked, so that each menu
            // opening sees its own row selected.
            QCoreApplication::sendPostedEvents();
        }
        QTest::mouseClick(window.GetDlgItem(IDC_FILTERS_CLOSE), Qt::LeftButton);
        return -99;
    });
    EXPECT_EQ(int(window.DoModal()), IDOK);
    SetModalDialogHook(nullptr);
    SetPopupMenuRunner({});
    EXPECT_EQ(menuAt, clicked);
    EXPECT_EQ(selectedWhenShown, std::vector<int>({1, 2}));
    EXPECT_EQ(window.List().GetNextItem(-1, LVNI_SELECTED), 2) << "one row selected at a time";
    // The search resumes after row 2 and finds nothing; together with the line above, which
    // searches from the top, this proves that row 2 is the sole selection.
    EXPECT_EQ(window.List().GetNextItem(2, LVNI_SELECTED), -1) << "one row selected at a time";
    EXPECT_TRUE(propertiesGrayed);
    QString copied;
    ASSERT_TRUE(GetClipboardText(&copied));
    EXPECT_EQ(copied, window.GetAllText());
}

// The report's slots fill in order from 0; a slot beyond the next one or past the last is refused.
TEST(FilterInformation, EntriesInSlotOrderAndBounded)
{
    CDialogFilterInformation report;
    // Slot 1 is refused while slot 0 is still empty.
    EXPECT_FALSE(report.AddEntry(1, QStringLiteral("x"), {}, {}));
    EXPECT_TRUE(report.AddEntry(0, QStringLiteral("Engine"), QStringLiteral("1.2.3.4"), QStringLiteral("/opt/e.so")));
    EXPECT_TRUE(report.AddEntry(1, QStringLiteral("Slider"), QString(), QString()));
    EXPECT_FALSE(report.AddEntry(-1, QStringLiteral("x"), {}, {}));
    // The entry with neither version nor path loses both of those lines and reads "not
    // registered"; a blank line closes each entry.
    EXPECT_EQ(report.GetText(), QStringLiteral("Engine\r\nversion:\t1.2.3.4\r\nstate:\tregistered\r\npath:\t/opt/e.so\r\n\r\n"
                                               "Slider\r\nstate:\tnot registered\r\n\r\n"));
    // Slots 0 and 1 are taken above, so filling goes on from 2. Once the report is full, the next
    // index is in order and can be refused only for passing the limit.
    for (int i = 2; i < CDialogFilterInformation::kMaxEntries; ++i)
        ASSERT_TRUE(report.AddEntry(i, QStringLiteral("c"), {}, {}));
    EXPECT_FALSE(report.AddEntry(CDialogFilterInformation::kMaxEntries, QStringLiteral("c"), {}, {}));
}

// The filter list stands in its window's dark colours; the component report is black text on
// white. Each is checked where no text stands (its lower part).
TEST(FiltersInfo, EachListHasItsWindowsColours)
{
    // Integer brightness from 0 to 255. The weights add up to 1000, so a grey keeps its own value:
    // 49, 49, 49 gives 49.
    const auto luma = [](QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; };
    {
        CDialogShowFiltersInfo window;
        // No pixel can give -1, so a missing list or a hook that never ran is told apart from
        // black.
        int seen = -1;
        SetModalDialogHook([&](CDialog*) {
            QWidget* list = window.GetDlgItem(IDC_FILTERS_LIST);
            if (list) {
                const QImage image = list->grab().toImage();
                // Sampled at half the width, 8 pixels above the bottom edge.
                seen = luma(image.pixel(image.width() / 2, image.height() - 8));
            }
            return int(IDCANCEL);
        });
        window.DoModal();
        SetModalDialogHook({});
        EXPECT_GE(seen, 0) << "no list";
        EXPECT_LT(seen, 80) << "the filter list is a light box";
    }
    {
        CDialogFilterInformation report;
        report.AddEntry(0, QStringLiteral("Engine"), QStringLiteral("1.2.3.4"), QStringLiteral("/opt/e.so"));
        int seen = -1;
        SetModalDialogHook([&](CDialog* d) {
            // This grab covers the whole dialog and not just the list, so the sample point below
            // is in dialog coordinates.
            const QImage image = d->grab().toImage();
            // Inside the text box, below the one entry's lines.
            seen = luma(image.pixel(d->width() / 2, 300));
            return int(IDCANCEL);
        });
        report.DoModal();
        SetModalDialogHook({});
        EXPECT_GE(seen, 0);
        // The component report is the one box drawn black on white.
        EXPECT_GT(seen, 175) << "the component report is not white";
    }
}

} // namespace
