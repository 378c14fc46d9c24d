#pragma once
// One page of a preferences window: a child dialog placed over the window's page area. Pages
// show values; the workspace view reads them into the page and back into its settings.
#include "platform/win/Dialog.h"

class CPreferencesPage : public CDialog {
    Q_OBJECT
public:
    using CDialog::CDialog;
    // Relabels the page after the interface language changed.
    virtual void UpdateTexts() {}
};
