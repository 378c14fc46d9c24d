/*
 * Shows collected text rows in a four-column table above an OK button. AddEntry only stores rows;
 * OnInitDialog copies them into the table once, so they have to be added before the dialog is
 * shown.
 */
#include "InfoWindow.h"

#include <QHeaderView>
#include <QTreeWidget>

#include "app/VantorelApp.h"
#include "resources/BitmapResources.h"

CInfoWindow::CInfoWindow(CWnd* parent) : CDialogBGColor(0, parent)
{
    SetBkColor(0x313131);
}

CInfoWindow::~CInfoWindow() = default;

void CInfoWindow::AddEntry(int index, const QString& text1, const QString& text2, const QString& text3)
{
    m_Entries.push_back({index, {text1, text2, text3}});
}

BOOL CInfoWindow::OnInitDialog()
{
    CDialogBGColor::OnInitDialog();
    // The text carries the dots of a menu item, which a window title does without.
    setWindowTitle(theApp.GetString(QStringLiteral("spl_info"), QStringLiteral("Info...")).remove(QStringLiteral("...")));
    resize(640, 420);
    // The dialog is the Qt parent and deletes the table; m_pList only points to it.
    m_pList = new QTreeWidget(this);
    m_pList->setColumnCount(4);
    m_pList->setHeaderHidden(true);
    m_pList->setRootIsDecorated(false);
    m_pList->setStyleSheet(QStringLiteral("QTreeWidget { background: #262626; color: #E6E6E6; border: 1px solid #808080; }"
                                          "QTreeWidget::item { padding: 2px 12px 2px 4px; }"));
    // Constructing an item with the table as parent appends it and gives the table ownership, so
    // the pointer is not kept.
    for (const Entry& entry : m_Entries)
        new QTreeWidgetItem(m_pList, {entry.index < 0 ? QString() : QString::number(entry.index), entry.texts[0], entry.texts[1],
                                      entry.texts[2]});
    m_pList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // At 640 by 420 the table is 620 by 354 and ends at 364, which leaves 56 pixels below it for
    // the button.
    m_pList->setGeometry(10, 10, width() - 20, height() - 66);
    m_btnOK.Create(this, QRect(0, 0, 1, 1), IDOK, theApp.GetString(QStringLiteral("spl_ok"), QStringLiteral("OK")));
    m_btnOK.SetBitmaps(IDB_BUTTON_PRIMARY, FALSE);
    m_btnOK.SetTextColor(0xF2F2F2);
    // Centred from the button's current size, so this comes after its bitmaps are set; 10 pixels
    // stay free below it.
    m_btnOK.move((width() - m_btnOK.width()) / 2, height() - m_btnOK.height() - 10);
    return TRUE;
}
