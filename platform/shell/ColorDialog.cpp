/*
 * Answers a colour question through the installed hook or Qt's colour dialog and puts both answers
 * through one validity check, so out is written only for a valid colour.
 */
#include "ColorDialog.h"

#include <QColorDialog>

namespace {

ColorDialogHook& ColorHook()
{
    static ColorDialogHook hook;
    return hook;
}

} // namespace

void SetColorDialogHook(ColorDialogHook hook)
{
    ColorHook() = std::move(hook);
}

bool ChooseColorDialog(QWidget* owner, const QColor& initial, QColor& out)
{
    std::optional<QColor> chosen;
    if (ColorHook()) {
        chosen = ColorHook()(initial);
    } else {
        // Qt shares these slots between its colour dialogs, so they are reset here.
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, Qt::white);
        const QColor picked = QColorDialog::getColor(initial, owner);
        if (picked.isValid())
            chosen = picked;
    }
    if (!chosen || !chosen->isValid())
        return false;
    out = *chosen;
    return true;
}
