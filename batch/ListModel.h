#pragma once
// The part the batch list and the join list share: rows in list order, the selection and the
// focused row, whether the list changed since it was last saved or loaded, and the file it was
// last saved to or loaded from. No widgets: the windows draw it and tests drive it headless.
//
// Selection is kept sorted and unique; every row operation keeps it pointing at the same rows
// (or at none) so a window never shows a selection past the end. UI thread only.
#include <QString>
#include <algorithm>
#include <vector>

template <class Row>
class CListModel {
public:
    int Count() const { return static_cast<int>(m_Rows.size()); }
    bool IsEmpty() const { return m_Rows.empty(); }
    bool IsRow(int row) const { return row >= 0 && row < Count(); }
    const Row& At(int row) const { return m_Rows[static_cast<size_t>(row)]; }
    Row& At(int row) { return m_Rows[static_cast<size_t>(row)]; }
    const std::vector<Row>& Rows() const { return m_Rows; }

    // Appends a row; returns its index. The selection stays as it was.
    int Append(Row row)
    {
        m_Rows.push_back(std::move(row));
        return Count() - 1;
    }
    void Replace(int row, Row value) { At(row) = std::move(value); }
    // Removes the given rows (any order, repeats allowed); the selection is emptied.
    void RemoveRows(std::vector<int> rows)
    {
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        std::vector<Row> kept;
        kept.reserve(m_Rows.size());
        for (int r = 0; r < Count(); ++r)
            if (!std::binary_search(rows.begin(), rows.end(), r))
                kept.push_back(std::move(At(r)));
        m_Rows = std::move(kept);
        ClearSelection();
    }
    void RemoveSelected() { RemoveRows(m_Selection); }
    void Clear()
    {
        m_Rows.clear();
        ClearSelection();
    }
    // Moves a row to index to (the others keep their order); it becomes the one selected row.
    bool MoveRow(int from, int to)
    {
        if (!IsRow(from) || !IsRow(to))
            return false;
        if (from < to)
            std::rotate(m_Rows.begin() + from, m_Rows.begin() + from + 1, m_Rows.begin() + to + 1);
        else if (to < from)
            std::rotate(m_Rows.begin() + to, m_Rows.begin() + from, m_Rows.begin() + from + 1);
        Select(to, true);
        return true;
    }
    // The first selected row by one; false when it cannot move.
    bool MoveUp() { return FirstSelected() > 0 && MoveRow(FirstSelected(), FirstSelected() - 1); }
    bool MoveDown()
    {
        const int f = FirstSelected();
        return f >= 0 && f < Count() - 1 && MoveRow(f, f + 1);
    }

    // ---- Selection ----
    const std::vector<int>& Selection() const { return m_Selection; }
    int SelectedCount() const { return static_cast<int>(m_Selection.size()); }
    int FirstSelected() const { return m_Selection.empty() ? -1 : m_Selection.front(); }
    bool IsSelected(int row) const { return std::binary_search(m_Selection.begin(), m_Selection.end(), row); }
    // The focused row, -1 when none.
    int Current() const { return m_nCurrent; }
    // Rows outside the list are left out; current is -1 when it is outside.
    void SetSelection(std::vector<int> rows, int current)
    {
        rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return !IsRow(r); }), rows.end());
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        m_Selection = std::move(rows);
        m_nCurrent = IsRow(current) ? current : -1;
    }
    // Adds the row to the selection (exclusive: it alone) and focuses it.
    void Select(int row, bool exclusive)
    {
        if (!IsRow(row))
            return;
        std::vector<int> rows = exclusive ? std::vector<int>{} : m_Selection;
        rows.push_back(row);
        SetSelection(std::move(rows), row);
    }
    void SelectAll()
    {
        std::vector<int> rows(m_Rows.size());
        for (int r = 0; r < Count(); ++r)
            rows[static_cast<size_t>(r)] = r;
        SetSelection(std::move(rows), IsEmpty() ? -1 : Count() - 1);
    }
    void ClearSelection()
    {
        m_Selection.clear();
        m_nCurrent = -1;
    }

    // ---- The list's file ----
    bool IsModified() const { return m_bModified; }
    void SetModified(bool modified) { m_bModified = modified; }
    const QString& FileName() const { return m_strFileName; }
    void SetFileName(const QString& path) { m_strFileName = path; }
    // Whether closing or replacing the list asks to save it first: changed rows only.
    bool NeedsSaveQuestion() const { return m_bModified && !IsEmpty(); }

private:
    std::vector<Row> m_Rows;
    std::vector<int> m_Selection;
    int m_nCurrent = -1;
    bool m_bModified = false;
    QString m_strFileName;
};
