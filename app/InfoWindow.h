#pragma once
// The frame's Info window: the entries the view gathered about the open file and its
// preview (index, then three texts each), listed in a table. Shown modal.
#include <QString>
#include <vector>

#include "controls/DialogBases.h"
#include "controls/SkinButton.h"

class QTreeWidget;

class CInfoWindow : public CDialogBGColor {
    Q_OBJECT
public:
    explicit CInfoWindow(CWnd* parent = nullptr);
    ~CInfoWindow() override;

    // A negative index lists the entry without a number (a heading).
    void AddEntry(int index, const QString& text1, const QString& text2, const QString& text3);
    int GetEntryCount() const { return static_cast<int>(m_Entries.size()); }

protected:
    BOOL OnInitDialog() override;

private:
    struct Entry {
        int index;
        QString texts[3];
    };
    std::vector<Entry> m_Entries;
    QTreeWidget* m_pList = nullptr;
    CSkinButton m_btnOK;
};
