#include "HotKeyDialog.h"

CHotKeyDialog::CHotKeyDialog(CWnd* parent) : CPreferencesPage(IDD, parent) {}
