#pragma once
// The join list's table: one row per file of its model (CJoinListModel), in joining order, with
// the file's properties in twenty columns. Rows are reordered by the
// context menu, Page Up/Page Down and dragging; everything that concerns the join itself goes to
// the parent as "WM_AUDIOLISTCTRL_CMD" (lParam the code, wParam its argument).
// The table's selection is the model's: every change of it reaches the model at once.
//
// UI thread only.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "JoinListModel.h"
#include "controls/MultilineList.h"

class QMenu;

inline constexpr char kAudioListCtrlCmdName[] = "WM_AUDIOLISTCTRL_CMD";

// Codes of "WM_AUDIOLISTCTRL_CMD".
enum : int {
    JLCC_ADD_FILES = 7,
    JLCC_ROWS_DELETED = 16,
    JLCC_START = 17,
    JLCC_SELECTION = 18,
    JLCC_SET_OUTPUT = 19,
    JLCC_EXPLORE = 20,       // wParam 1 input folder, 0 output folder
    JLCC_SELECT_ALL = 21,
    JLCC_OPEN_IN_MAIN = 22,  // wParam 1 destination, 0 source
    JLCC_EDITED = 23,        // rows moved or deleted by a key or a drag in the list itself
};

// Context-menu commands of the list.
enum : UINT {
    ID_JL_ADD_FILE = 33062,
    ID_JL_DELETE = 33063,
    ID_JL_MOVE_UP = 33064,
    ID_JL_MOVE_DOWN = 33065,
    ID_JL_CLEAR = 33066,
    ID_JL_START = 33075,
    ID_JL_SET_OUTPUT = 33090,
    ID_JL_COPY_NAME = 33092,
    ID_JL_INPUT_FOLDER = 33094,
    ID_JL_OUTPUT_FOLDER = 33095,
    ID_JL_SELECT_ALL = 33101,
    ID_JL_OPEN_IN_MAIN = 33107,
};

enum JoinListColumn : int {
    JLC_NUMBER = 0,
    JLC_SOURCE,
    JLC_DEST,
    JLC_TYPE,
    JLC_FULL_TIME,
    JLC_VIDEO_COUNT,
    JLC_VIDEO_NUM,
    JLC_VIDEO,
    JLC_WIDTH,
    JLC_HEIGHT,
    JLC_VIDEO_HEADER,
    JLC_AUDIO_COUNT,
    JLC_AUDIO_NUM,
    JLC_AUDIO,
    JLC_SAMPLES_PER_SEC,
    JLC_MODE,
    JLC_BITRATE,
    JLC_TEXT_COUNT,
    JLC_TEXT_NUM,
    JLC_TEXT,
    JLC_COUNT
};

// The twenty cell texts of a row (row counts from 0; destFile is the "Dest file" text).
QStringList GetJoinRowTexts(const JoinRowAnalysis& row, int rowIndex, const QString& destFile);

class CJoinListCtrl : public CMultilineList {
    Q_OBJECT
public:
    // Without a model the table keeps one of its own.
    explicit CJoinListCtrl(QWidget* parent = nullptr, CJoinListModel* model = nullptr);
    ~CJoinListCtrl() override;

    // Once, from the owner's initialisation: columns, widths, texts.
    void SetUp();
    void ApplyLanguage();
    // Each column as wide as its listed width, or its title when that is wider.
    void FitColumns();

    CJoinListModel& Model() { return *m_pModel; }
    const CJoinListModel& Model() const { return *m_pModel; }
    // Draws every row of the model again, with the model's selection.
    void Refill();

    // Appends a row holding a copy of the analysis; returns its index. select: the row alone
    // becomes selected.
    int AddRow(const JoinRowAnalysis& row, bool select);
    // Reads the side file's kind itself.
    int AddRow(const CMediaTypeChecker& analysis, bool select);
    void DeleteAll();
    // Deletes the selected rows and posts JLCC_ROWS_DELETED; true when a row went.
    bool DeleteSelected();
    // Asks first; IDYES when the rows were deleted, IDNO otherwise.
    int ClearList();
    // Move the first selected row by one; true when a row moved.
    bool MoveUp();
    bool MoveDown();
    // Moves a row to index to (the others keep their order) and selects it alone; true when it moved.
    bool MoveRow(int from, int to);

    void SetOutputName(const QString& name);
    const QString& GetOutputName() const { return m_pModel->OutputFile(); }
    // The index of the first selected row, -1 when none.
    int GetFirstSelectedRow() const;
    int GetSelectedRowCount() const;

    int GetItemCount() const { return GetRowCount(); }
    const CMediaTypeChecker* GetRowAnalysis(int row) const { return m_pModel->Analysis(row); }
    QStringList GetSourcePaths() const { return m_pModel->SourcePaths(); }
    int GetStreamChoice(int kind) const { return m_pModel->StreamChoice(kind); }
    bool HasVideo() const { return m_pModel->HasVideo(); }
    JoinCompatibility CheckTrackParameters() const { return m_pModel->CheckTrackParameters(); }

    static int TypeNameToNumber(const QString& name);
    static QString TypeNumberToName(int type);

    QMenu* GetContextMenu() const { return m_pContextMenu; }
    int GetHitRow() const { return m_nHitRow; }
    int GetHitColumn() const { return m_nHitColumn; }
    bool IsDragging() const { return m_bDragging; }

protected:
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    void OnContextMenu(CWnd* pWnd, QPoint screenPoint) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    QColor RowBackColor(int row) const override;

private:
    // Posts JLCC_EDITED when the list's own gesture changed the rows.
    void Edited(bool changed);
    void FillRow(int row);
    void SelectionToModel();
    void Renumber(int from);
    void PrepareContextMenu();
    void Post(int code, WPARAM wParam);

    QMenu* m_pContextMenu = nullptr;
    std::unique_ptr<CJoinListModel> m_pOwnModel;  // when no model was given
    CJoinListModel* m_pModel;
    int m_nHitRow = -1;
    int m_nHitColumn = -1;
    bool m_bDragging = false;
    int m_nDragRow = -1;
    int m_nPressRow = -1;
    QPoint m_ptPress;
};
