#pragma once
// Smart-mode page: the default trimming accuracy, the codecs frame-accurate cutting can use
// (all of them, or those that suit the open file) and the user's ordered list of preferred
// ones. The view fills the codec lists (the format encoder supplies them) and reads the
// preferred list; after each change of that list the page posts "WM_SMART_TRIMMING_CMD"
// (both parameters 0) to the view's window. The preferred list is not stored.
#include <QPointer>
#include <vector>

#include "components/editengine/ComponentRecords.h"
#include "controls/SkinListCtrl.h"
#include "prefs/MediaPagesSkin.h"

class CSmartTrimmingDlg : public CColoredPreferencesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 320;
    enum : int {
        IDC_ACCURACY_TITLE = 1330, IDC_ACCURACY_FRAME = 1156, IDC_ACCURACY_GOP = 1331,
        IDC_AVAILABLE_TITLE = 1168, IDC_AVAILABLE_LIST = 1147, IDC_PREFERRED_TITLE = 1169,
        IDC_PREFERRED_LIST = 1149, IDC_DELETE = 1150, IDC_CLEAR = 1021, IDC_UP = 1152, IDC_DOWN = 1153,
        IDC_COPY_INFO = 1154, IDC_SHOW_FILE_CODECS = 1151, IDC_CHOSEN_TITLE = 1200, IDC_INFO = 1148,
        IDC_FORCE = 1019, IDC_PROPERTIES = 1125,
    };
    explicit CSmartTrimmingDlg(CWnd* parent = nullptr);

    // which: 0 all codecs, 1 the open file's codecs.
    bool IsCodecListEmpty(int which) const;
    // Copies the entries into the all-codecs (all) or the file-codecs list; the available list
    // is refilled when it shows that list.
    void SetCodecList(const tagCODECENTRY* entries, int count, bool all);
    void ClearCodecList(int which);
    // Each file codec takes over kind, class id, name and group of the all-codecs entry of its name.
    void MergeFileCodecs();
    // The first all-codecs entry with that class id (when given) or exactly that name (when not
    // empty); null when none.
    const tagCODECENTRY* FindCodecEntry(const QString& name, const GUID* clsid = nullptr) const;
    // The preferred codecs of one group joined by "|": selector true the decoders (group 0),
    // false the encoders (group 1).
    QString GetPreferredCodecs(bool selector) const;
    // 1 "Frame", 0 "GOP(K-frame)", -1 neither.
    int GetTrimmingAccuracy() const;
    void SetTrimmingAccuracy(bool frame);
    // The information field under "Chosen Codecs:".
    void SetInfoText(const QString& text);
    QString GetInfoText() const { return m_stInfo.GetText(); }
    QStringList GetAvailableItems() const;
    QStringList GetPreferredItems() const;
    bool IsShowingFileCodecs() const { return m_bShowFileCodecs; }

    void UpdateTexts() override;

    // Where "WM_SMART_TRIMMING_CMD" goes; set by the view.
    QPointer<CWnd> m_pNotifyWnd;
    // Runs when the user clicks one of the two accuracy radios (the view applies it at once).
    std::function<void()> m_fnAccuracyClicked;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void FillAvailableList(const std::vector<tagCODECENTRY>& entries);
    void PreferredChanged();
    void OnForceSelected();
    void OnDelete();
    void OnClear();
    void OnMove(int step);
    void OnCopyInfo();
    void SetupList(CSkinListBox& list, int id, const QRect& rect, bool sorted);

    std::vector<tagCODECENTRY> m_AllCodecs;
    std::vector<tagCODECENTRY> m_FileCodecs;
    bool m_bShowFileCodecs = false;

    CSkinStatic m_stAccuracy, m_stAvailable, m_stPreferred, m_stChosen, m_stInfo;
    CSkinRadioButton m_rbFrame, m_rbGop;
    CSkinListBox m_lbAvailable, m_lbPreferred;  // dark rows, the selected one lighter, no light frames
    CSkinButton m_btnDelete, m_btnClear, m_btnUp, m_btnDown, m_btnCopy, m_btnForce, m_btnProperties;
    CSkinCheckButton m_chkFileCodecs;
};
