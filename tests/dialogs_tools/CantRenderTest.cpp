// The can't-render notice: its lines, and the link a click opens, with the medium naming the
// stream's format.
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "dialogs/DialogCantRender.h"
#include "platform/shell/ShellOpen.h"

namespace {

// The notice is worked in a real modal run with the desktop's link opener replaced by a hook, so a
// click yields a captured URL. A second test skips the modal run and hands addresses straight to
// the click handler. The hooks are global and their lambdas hold references to test locals, so
// each test clears what it set before those locals go away.
struct LinkRow {
    const char* suffix;
    const char* medium;
};

class CantRenderLink : public ::testing::TestWithParam<LinkRow> {};

TEST_P(CantRenderLink, ClickOpensTheHelpPageWithItsMedium)
{
    const LinkRow row = GetParam();
    CDialogCantRender notice(nullptr);
    notice.SetTexts(QStringLiteral("Can't render a video (HEVC)."), QStringLiteral("The necessary codecs are not found."),
                    QString::fromLatin1(row.suffix));
    QList<QUrl> opened;
    SetShellOpenHook([&](const QUrl& url) {
        opened << url;
        return true;
    });
    SetModalDialogHook([&](CDialog*) {
        CHyperlink* link = notice.Link();
        // Without a valid text rectangle the click falls back to 5 pixels from the left edge, at
        // half the link's height.
        const QPoint at = link->GetTextRect().isValid() ? link->GetTextRect().center() : QPoint(5, link->height() / 2);
        QTest::mouseMove(&notice, QPoint(1, 1));
        QTest::mouseMove(link, at);  // the pointer over the text first, as a hand moves there
        QTest::mouseClick(link, Qt::LeftButton, {}, at);
        QTest::mouseClick(notice.GetDlgItem(IDOK), Qt::LeftButton);
        // The OK click has already ended the dialog, so DoModal gives IDOK; -99 comes out only
        // when the dialog is still open.
        return -99;
    });
    EXPECT_EQ(int(notice.DoModal()), IDOK);
    SetModalDialogHook(nullptr);
    SetShellOpenHook(nullptr);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
    // For the suffix "a b&c" the ampersand has to be escaped in the URL, or the query would split
    // there and the value would end at "a b".
    EXPECT_EQ(QUrlQuery(opened[0]).queryItemValue(QStringLiteral("utm_medium")), QString::fromLatin1(row.medium));
    EXPECT_EQ(QUrlQuery(opened[0]).queryItemValue(QStringLiteral("utm_campaign")), QString());
    EXPECT_EQ(notice.m_strMessageText, QStringLiteral("Can't render a video (HEVC).\nThe necessary codecs are not found."));
}

INSTANTIATE_TEST_SUITE_P(, CantRenderLink,
                         ::testing::Values(LinkRow {"", "Link_Dialog_CantRenderStream"},
                                           LinkRow {"hevc", "Link_Dialog_CantRenderStream_hevc"},
                                           LinkRow {"a b&c", "Link_Dialog_CantRenderStream_a b&c"}));

// An address that is not a secure web page is never handed to the desktop.
TEST(CantRenderLinkGuard, OnlyHttpsOpens)
{
    CDialogCantRender notice(nullptr);
    CHyperlink link;
    int opened = 0;
    // The hook reports success, so a false result below cannot come from the opener.
    SetShellOpenHook([&](const QUrl&) { return ++opened, true; });
    for (const char* address : {"http://www.tesmark.example/faq", "file:///etc/passwd", "javascript:alert(1)", ""}) {
        link.SetURL(QString::fromLatin1(address));
        EXPECT_FALSE(notice.OnHyperlinkClicked(&link)) << address;
    }
    link.SetURL(QStringLiteral("https://www.tesmark.example/faq"));
    EXPECT_TRUE(notice.OnHyperlinkClicked(&link));
    SetShellOpenHook(nullptr);
    EXPECT_EQ(opened, 1);
}

} // namespace
