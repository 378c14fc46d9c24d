#pragma once
// The question for a Windows Media file without an index: index the file itself, or index it
// by remuxing into a new file in a folder the user chooses. The source is never written here,
// so "Index initial file" is shown disabled with its reason and remuxing is preselected.
//
// Threads: UI thread only.
#include "controls/MessageBoxes.h"
#include "controls/SkinButton.h"
#include "controls/SkinStatic.h"

constexpr UINT IDD_INDEXER_WINDOW = 207;
constexpr int IDC_INDEX_INITIAL_FILE = 1057;
constexpr int IDC_INDEX_BY_REMUXING = 1058;
constexpr int IDC_INDEXER_FIRST = 1001;
constexpr int IDC_INDEXER_SECOND = 1019;
constexpr int IDC_INDEXER_THIRD = 1021;
constexpr int IDC_INDEXER_REASON = 1059;

class CIndexerWindow : public CDlgSmallWnd {
    Q_OBJECT
public:
    enum Result { IndexInPlace = 0, IndexByRemuxing = 1, Cancelled = 2 };

    CIndexerWindow(CWnd* owner, int kind = 1);

    void SetFileName(const QString& name) { m_strFileName = name; }
    // The folder the folder choice opens in (shared by every window of this kind).
    static void SetInitialFolder(const QString& folder);
    static QString GetInitialFolder();
    // The chosen folder after IndexByRemuxing, else empty.
    QString GetRemuxFolder() const { return m_nResult == IndexByRemuxing ? m_strRemuxFolder : QString(); }
    // The remuxed file a folder gives for a source: "<folder>/<name>.Remuxed.<ext>".
    static QString RemuxedPath(const QString& folder, const QString& source);

    CSkinRadioButton& InitialFileChoice() { return m_rbInitial; }
    CSkinRadioButton& RemuxChoice() { return m_rbRemux; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override { Finish(Cancelled); }

private:
    void ChooseRemuxFolder();
    void Finish(Result result);

    QString m_strFileName;
    QString m_strQuestion;
    QString m_strFirstButton;
    QString m_strSecondButton;
    QString m_strRemuxFolder;
    int m_nResult = Cancelled;
    CSkinStatic m_stQuestion;
    CSkinStatic m_stFileName;
    CSkinStatic m_stReason;
    CSkinRadioButton m_rbInitial;
    CSkinRadioButton m_rbRemux;
    CSkinButton m_btnFirst;
    CSkinButton m_btnSecond;
    CSkinButton m_btnThird;
};
