/*
 * Sets the window up, makes the first choice of streams and gathers video thumbnails in the
 * background. OnInitDialog creates the controls and the one or two lists over m_streams, applies
 * the default choice, shows a tab, starts the thumbnails and lays everything out. Both lists point
 * at the same records, so a change of the choice has to reach them through RefreshPanels. The
 * thumbnail job works on copies and returns each picture to OnThumbnail, which stores it in the
 * record and has the lists read it again.
 */
#include "StreamSelection.h"

// The stream window itself: its panels and tabs, their layout and painting, its commands and
// the thumbnails of its video streams.
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <set>

#include "StreamSelectionPanel.h"
#include "components/thumbnail/ThumbNail.h"
#include "controls/MemDC.h"
#include "controls/SkinScrollBar.h"
#include "core/ComponentFactory.h"
#include "core/XMLLangTable.h"
#include "media/FileTypeDetection.h"
#include "media/MediaTypeChecker.h"
#include "platform/win/Menu.h"
#include "resources/BitmapResources.h"

namespace {

constexpr COLORREF kFrame = 0x808080;
constexpr COLORREF kBackground = 0x313131;
constexpr COLORREF kStrip = 0x464646;
constexpr COLORREF kPanelBorder = 0x1A1A1A;
constexpr int kFrameWidth = 2;
// The strip under the button and the 2 pixel frame take the lowest 52 pixels; the list ends 54
// above the bottom, which leaves a gap of 2.
constexpr int kStripHeight = 50;
// The size of the picture control that a video row places in its resizeEvent; change both
// together.
constexpr int kThumbWidth = 59;
constexpr int kThumbHeight = 43;
// The least room of the list beside the tabs: most of a row.
constexpr int kLeastListWidth = 200;
constexpr int kLeastListHeight = 60;

// The bitmap is taken as nine equal columns, one of them as wide as the bar, so an image 144 wide
// gives 16. That is also the value used when it cannot be loaded.
int ScrollBarThickness()
{
    BitmapResource skin;
    return LoadBitmapResource(IDB_SCROLLBAR, &skin) ? skin.image.width() / 9 : 16;
}

// For these containers MakeDefaultChoice keeps every audio and subtitle stream that is not
// excluded, where other types start with the first one only.
bool AllowsEveryAudioAndText(int32_t fileType)
{
    return fileType == MFT_AVI || fileType == MFT_MATROSKA || fileType == MFT_MP4;
}

} // namespace

CStreamSelectionContentsWnd* CDialogStreamSelection::MakePanel(int id, int groupMode, QScrollArea** area, CSkinScrollWnd** frame)
{
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Layout sizes the list itself, since its height follows from the rows and not from the
    // viewport.
    scroll->setWidgetResizable(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the rows take the width
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: #313131; }"));
    auto* panel = new CStreamSelectionContentsWnd(UINT(id), this, nullptr);
    panel->SetBorderPen(1, kPanelBorder);
    panel->SetBkColor(kBackground);
    // The rows keep pointers into m_streams, so the table has to be complete by now.
    panel->Fill(m_streams, groupMode);
    // The scroll area takes ownership of the list, which was created without a parent for this.
    scroll->setWidget(panel);
    scroll->viewport()->setAutoFillBackground(true);
    scroll->viewport()->setPalette(QPalette(ColorFromRef(kBackground)));
    scroll->verticalScrollBar()->setSingleStep(panel->GetLineStep());
    *area = scroll;
    *frame = AttachSkinScrollBars(scroll, IDB_SCROLLBAR);
    return panel;
}

BOOL CDialogStreamSelection::OnInitDialog()
{
    CDialogMovingParent::OnInitDialog();
    // This can already bring a resizeEvent; Layout ignores it until m_bInitialised is set.
    resize(463, 383);
    const DialogViewInfo view = GetDialogViewInfo();

    LOGFONTW captionFont = StreamSelectionFont("Arial", 13, true);
    QString caption = GetLanguageString(QStringLiteral("spl_stream_selection_please_select"),
                                        QStringLiteral("Please select streams for preview & trimming..."));
    // In a label a single ampersand marks an access key, so it is doubled to appear as a
    // character.
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // A QRect made from two corners includes both, hence the - 1: the caption covers y 26 to 45,
    // 20 pixels.
    m_stCaption.Create(this, QRect(QPoint(2, 26), QPoint(width() - 2 - 1, 46 - 1)), 0xFFFF, QString());
    m_stCaption.SetTextFont(&captionFont);
    m_stCaption.SetTextColor(view.textColor);
    m_stCaption.SetBkColor(kBackground, TRUE);
    m_stCaption.SetAlignCenter(TRUE);
    m_stCaption.SetText(caption);

    const LOGFONTW buttonFont = StreamSelectionFont("Verdana", 11, false);
    const QString ok = GetLanguageString(QStringLiteral("spl_ok"), QStringLiteral("OK")).toUpper();
    m_btnOK.Create(this, QRect(0, 0, 1, 1), IDOK, ok);
    m_btnOK.SetBitmaps(IDB_BUTTON_PRIMARY, FALSE);
    m_btnOK.SetTextFont(&buttonFont);
    m_btnOK.SetWindowText(ok);
    m_btnOK.SetTextColor(0xF2F2F2);
    m_btnOK.SetHoverTextColor(0xF2F2F2);
    m_btnOK.SetPressedTextColor(0xF2F2F2);
    m_btnOK.SetDisabledTextColor(0x808080);

    const bool programs = HasSeveralPrograms();
    const LOGFONTW tabFont = StreamSelectionFont("Tahoma", 12, false);
    m_tabs.Create(this, QRect(4, 71, 160, 40), IDC_STREAM_TABS);
    m_tabs.SetTabFont(&tabFont);
    m_tabs.SetTabTextAlign(TA_CENTER);
    m_tabs.SetTabTextMargin(0);
    m_tabs.SetFrameColor(0x1A1A1A);
    m_tabs.SetFillColor(kBackground);
    m_tabs.SetTabTextColors(0xF2F2F2, 0xF2F2F2, 0xF2F2F2, 0x808080);
    const QString tracks = GetLanguageString(QStringLiteral("spl_stream_selection_tracks"), QStringLiteral("Tracks"));
    m_tabs.AddTab(IDB_BUTTON_SECONDARY, &tracks, 0, 0);
    // The second tab exists only together with the second list, so tab 1 and m_pPrograms go
    // together.
    if (programs) {
        const QString text = GetLanguageString(QStringLiteral("spl_stream_selection_programs"), QStringLiteral("Programs"));
        m_tabs.AddTab(IDB_BUTTON_SECONDARY, &text, 0, m_tabs.GetTab(0)->height() + 2);
    }

    // At its least the window still shows every tab whole, a row of the list beside them and the
    // button below.
    const CSkinPushButton* lastTab = m_tabs.GetTab(m_tabs.GetTabCount() - 1);
    const int tabsHeight = lastTab ? lastTab->geometry().bottom() + 1 : 0;
    // 125 is the 71 pixels above the list plus the 54 below it. Tabs reaching down to 82 give a
    // least height of 207; if they need 60 or less, it is 185. The least width is 371.
    setMinimumSize(166 + kLeastListWidth + 5, 125 + std::max(tabsHeight, kLeastListHeight));
    m_pTracks = MakePanel(IDC_STREAM_TRACKS, 0, &m_pTracksArea, &m_pTracksFrame);
    if (programs)
        m_pPrograms = MakePanel(IDC_STREAM_PROGRAMS, 1, &m_pProgramsArea, &m_pProgramsFrame);
    // From here on Layout does its work, as the controls and lists it moves now exist.
    m_bInitialised = true;

    MakeDefaultChoice();
    m_data.m_bMultiAudioEditing = AllowsEveryAudioAndText(m_data.m_nFileType);
    m_data.m_bMultiTextEditing = m_data.m_bMultiAudioEditing;
    // A file with several programs opens on the program list. This also refreshes the panels,
    // which the program branch of MakeDefaultChoice leaves to it.
    ShowTab(programs ? 1 : 0);
    if (HasStreamsOfType(0))
        StartThumbnails();
    Layout();
    // Every row at once where the screen has the room: a file with pictures, sound and
    // subtitles must not need scrolling in a window that opens too short for it.
    if (CStreamSelectionContentsWnd* rows = m_nTab == 1 ? m_pPrograms : m_pTracks) {
        // What the rows need beyond the list's present height. At 383 the list has 258, so rows of
        // 400 lack 142, and the window grows to 525 if the screen allows.
        const int missing = rows->GetContentHeight() - (height() - 54 - 71);
        const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
        // 40 pixels of the screen stay free. Without a known screen the room counts as enough for
        // all that is missing.
        const int room = screen ? screen->availableGeometry().height() - 40 - height() : missing;
        if (missing > 0 && room > 0)
            resize(width(), height() + std::min(missing, room));
    }
    return TRUE;
}

// Chooses the streams a newly opened window starts with. The two preset flags guard preview and
// editing separately, so a choice that came with the data is left alone.
void CDialogStreamSelection::MakeDefaultChoice()
{
    if (HasSeveralPrograms()) {
        // The program of the first table entry is taken, which need not be the lowest number.
        const int program = m_streams.front().nProgram;
        if (!HasAnyPreview() && !m_data.m_bPreviewPreset)
            SetProgramPreview(program, true, false);
        if (!m_data.m_bEditingPreset)
            SetProgramEditing(program, true, false);
        return;
    }
    for (int kind = 0; kind < 3; ++kind) {
        // Videos shown together are all previewed and kept, so the flags are set on the records
        // directly instead of picking one stream.
        if (kind == 0 && m_data.m_bVideosTogether) {
            for (tagSTREAMSELECTIONINFO& r : m_streams) {
                if (r.nStreamType != 0)
                    continue;
                if (!m_data.m_bPreviewPreset)
                    r.bPreview = 1;
                if (!m_data.m_bEditingPreset)
                    r.bEditing = 1;
            }
            continue;
        }
        tagSTREAMSELECTIONINFO* first = FindFirstStreamOfType(kind);
        // A kind that already has a preview stream keeps it.
        if (first && !HasPreviewOfType(kind) && !m_data.m_bPreviewPreset)
            SetStreamPreview(first, false);
        if (m_data.m_bEditingPreset)
            continue;
        // In an MP4 file with one video and two audio streams, the video and both audio streams
        // are kept; in a type outside the list only the first audio stream is.
        if (kind != 0 && AllowsEveryAudioAndText(m_data.m_nFileType)) {
            for (tagSTREAMSELECTIONINFO& r : m_streams)
                if (r.nStreamType == kind && !r.bExcluded)
                    SetStreamEditing(&r, true, false);
        } else {
            SetStreamEditing(first, true, false);
        }
    }
    RefreshPanels();
}

void CDialogStreamSelection::ShowTab(int tab)
{
    // A request for the programs falls back to the tracks when there is no program list.
    m_nTab = (tab == 1 && m_pPrograms) ? 1 : 0;
    m_tabs.SelectTab(m_nTab);
    if (m_pTracksFrame)
        m_pTracksFrame->setVisible(m_nTab == 0);
    if (m_pProgramsFrame)
        m_pProgramsFrame->setVisible(m_nTab == 1);
    RefreshPanels();
}

// Places everything for the present size. Both lists are laid out, the hidden one too, so
// switching tabs needs no new layout.
void CDialogStreamSelection::Layout()
{
    if (!m_bInitialised)
        return;
    const int w = width(), h = height();
    m_stCaption.setGeometry(QRect(QPoint(2, 26), QPoint(w - 2 - 1, 46 - 1)));
    m_tabs.setGeometry(4, 71, 160, std::max(h - 125, 1));
    // The corners are inclusive, so the list area is w - 170 by h - 125: a window of 463 by 383
    // gives 293 by 258.
    const QRect panel(QPoint(166, 71), QPoint(w - 4 - 1, h - 54 - 1));
    for (auto [frame, area, list] : {std::tuple {m_pTracksFrame, m_pTracksArea, m_pTracks},
                                     std::tuple {m_pProgramsFrame, m_pProgramsArea, m_pPrograms}}) {
        if (!frame)
            continue;
        frame->setGeometry(panel);
        // The scroll bar takes 6 px of the rows' width only while the rows do not fit.
        const bool scrolls = list->GetContentHeight() > panel.height();
        // With a bar 16 pixels thick, 293 pixels leave 271 for the rows.
        const int usable = panel.width() - (scrolls ? 6 + ScrollBarThickness() : 0);
        // LayoutList places the rows and returns their total height, which then becomes the height
        // of the list.
        list->resize(usable, list->LayoutList(usable));
        area->verticalScrollBar()->setPageStep(panel.height());
    }
    m_btnOK.move((w - m_btnOK.width()) / 2, h - m_btnOK.height() - 10);
    update();
}

void CDialogStreamSelection::resizeEvent(QResizeEvent* e)
{
    CDialogMovingParent::resizeEvent(e);
    Layout();
}

BOOL CDialogStreamSelection::OnMouseWheel(UINT, short zDelta, QPoint screenPoint)
{
    // The rows' skinned scroll bar sits beside the list, not in it: its wheel ends up here.
    for (auto [frame, area] : {std::pair {m_pTracksFrame, m_pTracksArea}, std::pair {m_pProgramsFrame, m_pProgramsArea}}) {
        // The hidden tab's frame has the same geometry as the visible one, so the position alone
        // would not tell them apart.
        if (!frame || !area || !frame->isVisible() || !frame->rect().contains(frame->mapFromGlobal(screenPoint)))
            continue;
        QScrollBar* bar = area->verticalScrollBar();
        // A wheel notch is 120. One notch away from the user, at three lines a notch and 32 pixels
        // a line, moves the list up by 96; the scroll bar keeps the value within its range.
        bar->setValue(bar->value() - zDelta / 120 * QApplication::wheelScrollLines() * bar->singleStep());
        return TRUE;
    }
    return FALSE;
}

void CDialogStreamSelection::paintEvent(QPaintEvent*)
{
    QPainter target(this);
    const QRect client = rect();
    // Declared after target, so it is destroyed first, while the painter it was given still
    // exists.
    CMemDC mem(&target, &client);
    QPainter* dc = mem.GetPainter();
    dc->fillRect(client, ColorFromRef(kBackground));
    dc->setPen(QPen(ColorFromRef(kFrame), kFrameWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    dc->setBrush(Qt::NoBrush);
    // The 2 pixel pen is centred on its path, so a path one pixel inside fills exactly the outer
    // two pixels.
    dc->drawRect(QRectF(client).adjusted(1, 1, -1, -1));
    QRect strip = client.adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth);
    strip.setTop(strip.bottom() + 1 - kStripHeight);
    dc->fillRect(strip, ColorFromRef(kStrip));
}

BOOL CDialogStreamSelection::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id == IDC_STREAM_TABS) {
        ShowTab(m_tabs.GetActiveTab());
        return TRUE;
    }
    if (id == ID_STREAMS_EDIT_VIDEO_ONLY || id == ID_STREAMS_EDIT_AUDIO_ONLY || id == ID_STREAMS_EDIT_TEXT_ONLY) {
        // Turns the menu command into the kind number the table uses: 0 video, 1 audio, 2
        // subtitles.
        SelectOnlyStreamsOfType(id == ID_STREAMS_EDIT_VIDEO_ONLY ? 0 : id == ID_STREAMS_EDIT_AUDIO_ONLY ? 1 : 2);
        return TRUE;
    }
    return CDialogMovingParent::OnCommand(wParam, lParam);
}

void CDialogStreamSelection::OnOK()
{
    hide();
    EndDialog(IDOK);
}

void CDialogStreamSelection::OnCancel()
{
    hide();
    EndDialog(IDCANCEL);
}

void CDialogStreamSelection::ShowEditOnlyMenu(QPoint screenPoint)
{
    // With a single kind there is nothing to leave out, so no menu appears.
    const int kinds = int(HasStreamsOfType(0)) + int(HasStreamsOfType(1)) + int(HasStreamsOfType(2));
    if (kinds < 2)
        return;
    QMenu menu(this);
    const std::pair<int, std::pair<UINT, std::pair<const char*, const char*>>> items[] = {
        {0, {ID_STREAMS_EDIT_VIDEO_ONLY, {"spl_stream_selection_edit_onlyvideo", "Edit video only"}}},
        {1, {ID_STREAMS_EDIT_AUDIO_ONLY, {"spl_stream_selection_edit_onlyaudio", "Edit audio only"}}},
        {2, {ID_STREAMS_EDIT_TEXT_ONLY, {"spl_stream_selection_edit_onlytext", "Edit subtitles only"}}},
    };
    for (const auto& [kind, item] : items) {
        if (!HasStreamsOfType(kind))
            continue;
        QAction* action = menu.addAction(GetLanguageString(QString::fromLatin1(item.second.first), QString::fromLatin1(item.second.second)));
        // The action carries the command id that OnCommand above turns into a call of
        // SelectOnlyStreamsOfType.
        SetActionCommandId(action, item.first);
    }
    TrackPopupMenu(&menu, screenPoint, this);
}

// ---- thumbnails ------------------------------------------------------------------------------

void CDialogStreamSelection::StartThumbnails()
{
    // Cancels a run still under way before a new one is posted.
    StopThumbnails();
    // Per video entry its file and stream: a camera pair's other file shows its first stream.
    std::vector<std::pair<QString, int>> sources;
    for (const tagSTREAMSELECTIONINFO& r : m_streams)
        if (r.nStreamType == 0)
            sources.emplace_back(r.strFile.isEmpty() ? m_data.m_strFile : r.strFile,
                                 r.strFile.isEmpty() ? int(sources.size()) : 0);
    if (sources.empty())
        return;
    // Each file is listed once, so its graph is built once even when several entries come from it.
    QStringList files;
    for (const auto& source : sources)
        if (!files.contains(source.first))
            files << source.first;
    // The worker gets its own copy of what it needs and hands each picture back by a queued
    // call, so it never touches the table, which may be gone before it ends.
    const uint64_t generation = m_thumbnails.NextGeneration();
    m_thumbnails.Post([this, generation, sources, files, own = m_data.m_strFile, type = m_data.m_nFileType,
                       index = m_data.m_strIndexFile, duration = m_data.m_llDuration](const std::atomic<bool>& cancel) {
        // The picture is taken a tenth into the file: 60 seconds are 600,000,000 units, so at is
        // 60,000,000, the sixth second. The start of a video is often black.
        const int64_t at = int64_t(double(duration) * 0.1);
        for (const QString& file : files) {
            if (cancel)
                return;
            TNInstance tn = TNCreateNewInstance();
            if (!tn)
                return;
            TNSetSilentPathVars(tn, QString(), GUID_QVLComponents, 1);
            TNSetFileName(tn, file, type);
            TNSetActiveVStream(tn, 0);
            // The index file belongs to the opened file, so another file gets an empty name.
            TNSetIndexFileName(tn, file == own ? index : QString());
            TNUseInternalResize(tn, TRUE, kThumbWidth, kThumbHeight, TRUE);
            const bool restored = TNRestoreScreenShootGraph(tn) >= 0;
            // The loop runs over all entries and skips those of other files, so that i stays the
            // position among the video entries that OnThumbnail expects. A failed restore skips it
            // altogether.
            for (int i = 0; restored && i < int(sources.size()) && !cancel; ++i) {
                if (sources[size_t(i)].first != file)
                    continue;
                TNSetActiveVStream(tn, sources[size_t(i)].second);
                BITMAPINFOHEADER header {};
                uint32_t bytes = 0;
                uint8_t* buffer = TNScreenShot(tn, at, &header, &bytes);
                if (!buffer)
                    continue;
                // A bitmap header gives a negative height for rows stored from the top down, so
                // only its size counts here.
                const int w = header.biWidth, h = std::abs(header.biHeight);
                QImage image;
                // At 4 bytes a pixel, 59 by 43 needs 10,148 bytes; a shorter buffer leaves the
                // image null and nothing is delivered. The copy is needed because a QImage made
                // over a buffer only refers to it, and the buffer is freed next.
                if (w > 0 && h > 0 && bytes >= uint32_t(w) * uint32_t(h) * 4)
                    image = QImage(buffer, w, h, w * 4, QImage::Format_RGB32).copy();
                TNFreeImageBuffer(tn, buffer);
                if (!image.isNull())
                    m_thumbnails.Deliver(this, generation, [this, i, image] { OnThumbnail(i, image); });
            }
            // The graph is taken down before its instance is released, and only if it was
            // restored.
            if (restored)
                TNDestroyScreenShootGraph(tn);
            TNReleaseInstance(tn);
        }
    });
}

void CDialogStreamSelection::StopThumbnails()
{
    m_thumbnails.Cancel();
}

void CDialogStreamSelection::WaitForThumbnails()
{
    // Waiting for the worker is not enough: its pictures are still queued as events for this
    // window, so they are dispatched here before returning.
    m_thumbnails.WaitIdle();
    QCoreApplication::sendPostedEvents(this);
}

void CDialogStreamSelection::OnThumbnail(int videoIndex, const QImage& image)
{
    tagSTREAMSELECTIONINFO* r = NthOfKind(0, videoIndex);
    // The entry may no longer exist, and a picture already stored is kept.
    if (!r || !r->hThumbnail.isNull())
        return;
    r->hThumbnail = image;
    // Both lists have a row for the same record, so both must read the new picture.
    if (m_pTracks)
        m_pTracks->RefreshThumbnails();
    if (m_pPrograms)
        m_pPrograms->RefreshThumbnails();
}
