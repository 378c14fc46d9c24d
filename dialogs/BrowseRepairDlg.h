#pragma once
// Where the repaired copy of a damaged file goes: a name proposed beside the source, edited or
// browsed for, with the space the copy needs against the space its disk has. OK accepts the
// name only when the path is complete, not the source, an existing file is confirmed, the
// folder exists (or is made) and the disk has room.
//
// Threads: UI thread only.
#include <cstdint>
#include <functional>

#include "controls/MessageBoxes.h"
#include "controls/SkinButton.h"
#include "controls/SkinEdit.h"
#include "controls/SkinStatic.h"

constexpr UINT IDD_BROWSE_REPAIR = 352;
constexpr int IDC_REPAIR_PATH = 1159;
constexpr int IDC_REPAIR_CHANGE = 1157;
constexpr int IDC_REPAIR_SIZE = 1158;
constexpr int IDC_REPAIR_HEADER = 1160;
constexpr COLORREF kRepairShortColor = 0x0000C8;  // RGB(200, 0, 0)

class CBrowseRepairDlg : public CDlgSmallWnd {
    Q_OBJECT
public:
    // The free bytes for a path on its disk (of its nearest existing folder).
    using FreeSpaceQuery = std::function<uint64_t(const QString& path)>;

    CBrowseRepairDlg(CWnd* parent, const QString& header, const QString& sourcePath);

    const QString& GetOutputPath() const { return m_strOutputPath; }
    uint64_t GetRequiredSize() const { return m_nRequiredSize; }
    void SetFreeSpaceQuery(FreeSpaceQuery query) { m_fnFreeSpace = std::move(query); }
    // The name the dialog proposes for a source: "clip.wmv" gives "clip_repaired.wmv" beside it.
    static QString ProposeOutputPath(const QString& sourcePath);

    CSkinEditGeneral& PathEdit() { return m_edPath; }
    CSkinStatic& SizeLine() { return m_stSize; }
    bool IsSizeShort() const { return m_bShort; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void FillSizeLine();
    void Browse();
    bool Ask(const QString& text);
    void Tell(const QString& caption, const QString& text);

    QString m_strHeader;
    QString m_strSourcePath;
    QString m_strOutputPath;
    uint64_t m_nRequiredSize = 0;
    bool m_bShort = false;
    FreeSpaceQuery m_fnFreeSpace;
    CSkinStatic m_stHeader;
    CSkinEditGeneral m_edPath;
    CSkinButton m_btnChange;
    CSkinStatic m_stSize;
    CSkinButton m_btnOK;
    CSkinButton m_btnCancel;
};
