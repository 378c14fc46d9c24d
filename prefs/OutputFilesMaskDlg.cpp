#include "OutputFilesMaskDlg.h"

COutputFilesMaskDlg::COutputFilesMaskDlg(CWnd* parent) : CPreferencesPage(IDD, parent) {}

bool COutputFilesMaskDlg::LoadFromXML(pugi::xml_node)
{
    return true;
}

void COutputFilesMaskDlg::SaveToXML(CXmlDocHelper&) const {}
