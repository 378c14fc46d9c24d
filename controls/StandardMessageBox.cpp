/*
 * Shows a modal box and turns whatever ends it into an answer id. The constructor stores the
 * content and prepares the window; OnInitDialog later builds the widgets from the stored fields.
 * The list from ButtonsOf ties the parts together: it gives the button row, the ids that OnCommand
 * accepts and the fallback answer of OnOK. A new button set therefore needs an entry there and a
 * matching choice in OnCancel.
 */
#include "StandardMessageBox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/XMLLangTable.h"

namespace {

struct ButtonRow {
    int answer;
    const char* key;
    const char* english;
};

// The order matters: the first entry gets the initial focus and is the fallback answer of OnOK. No
// list may be empty, because OnOK calls front() without a check.
std::vector<ButtonRow> ButtonsOf(CStandardMessageBox::Buttons buttons)
{
    switch (buttons) {
    case CStandardMessageBox::Buttons::YesNo: return {{IDYES, "spl_yes", "Yes"}, {IDNO, "spl_no", "No"}};
    case CStandardMessageBox::Buttons::YesNoCancel:
        return {{IDYES, "spl_yes", "Yes"}, {IDNO, "spl_no", "No"}, {IDCANCEL, "spl_cancel", "Cancel"}};
    default: return {{IDOK, "spl_ok", "OK"}};
    }
}

QStyle::StandardPixmap SignOf(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Stop: return QStyle::SP_MessageBoxCritical;
    case BoxIcon::Warning: return QStyle::SP_MessageBoxWarning;
    case BoxIcon::Question: return QStyle::SP_MessageBoxQuestion;
    default: return QStyle::SP_MessageBoxInformation;
    }
}

}  // namespace

CStandardMessageBox::CStandardMessageBox(CWnd* parent, const QString& caption, const QString& text, Buttons buttons,
                                         BoxIcon icon)
    : CDialog(0, parent), m_strMessageText(text), m_strCaption(caption), m_eButtons(buttons), m_eIcon(icon)
{
    // A message box's frame: a title and a close box, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The desktop's colours, not the program's dark skin.
    setPalette(style()->standardPalette());
    setAutoFillBackground(true);
    setWindowTitle(caption);
}

CStandardMessageBox::~CStandardMessageBox() = default;

BOOL CStandardMessageBox::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(m_strCaption);
    setWindowTitle(m_strCaption);  // after the window text, which may set its own
    auto* sign = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    sign->setPixmap(style()->standardIcon(SignOf(m_eIcon), nullptr, this).pixmap(size, size));
    sign->setAlignment(Qt::AlignTop);
    auto* message = new QLabel(m_strMessageText, this);
    message->setObjectName(QStringLiteral("message"));
    // QLabel's automatic format detection could otherwise take a message containing something like
    // <b> for rich text and swallow the tag.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(false);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* top = new QHBoxLayout;
    top->addWidget(sign, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addWidget(message, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* first = nullptr;
    for (const ButtonRow& entry : ButtonsOf(m_eButtons)) {
        auto* button = new QPushButton(GetLanguageString(QString::fromLatin1(entry.key), QString::fromLatin1(entry.english)), this);
        // In a QDialog an auto-default button answers Enter by itself; here OnOK decides what
        // Enter means.
        button->setAutoDefault(false);
        // The lambda keeps its own copy, as the button list is gone by the time a click arrives.
        const int answer = entry.answer;
        connect(button, &QPushButton::clicked, this, [this, answer] { EndDialog(answer); });
        row->addWidget(button);
        if (!first)
            first = button;
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addLayout(row);
    // The box follows the size hint of its content, and the user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (first)
        first->setFocus();
    return TRUE;
}

BOOL CStandardMessageBox::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Only ids that this box offers end it here. In a YesNo box, IDCANCEL is not in the list and
    // goes on to the base class.
    const int id = LOWORD(wParam);
    for (const ButtonRow& row : ButtonsOf(m_eButtons))
        if (row.answer == id) {
            EndDialog(id);
            return TRUE;
        }
    return CDialog::OnCommand(wParam, lParam);
}

void CStandardMessageBox::OnOK()
{
    // Enter gives the button that has the focus, the first one before the user moves it.
    if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget()); button && button->parent() == this) {
        button->click();
        return;
    }
    // Reached when no button of this box has the focus, for example after a click into the
    // selectable message text. A YesNoCancel box then answers IDYES.
    EndDialog(ButtonsOf(m_eButtons).front().answer);
}

// Each case answers with an id from the box's own button list, so dismissing the box gives the
// caller no answer it did not offer.
void CStandardMessageBox::OnCancel()
{
    switch (m_eButtons) {
    case Buttons::YesNoCancel: EndDialog(IDCANCEL); break;
    case Buttons::YesNo: EndDialog(IDNO); break;
    default: EndDialog(IDOK); break;
    }
}

int StandardMessageBox(CWnd* owner, const QString& caption, const QString& text, CStandardMessageBox::Buttons buttons,
                       BoxIcon icon)
{
    CStandardMessageBox box(owner, caption, text, buttons, icon);
    return static_cast<int>(box.DoModal());
}
