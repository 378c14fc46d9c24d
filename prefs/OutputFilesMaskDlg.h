#pragma once
// Output files page: the output-name mask and the recent masks.
#include <pugixml.hpp>

#include "prefs/PreferencesPage.h"

class CXmlDocHelper;

class COutputFilesMaskDlg : public CPreferencesPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 416;
    explicit COutputFilesMaskDlg(CWnd* parent = nullptr);

    // The page's share of the preference file: its "options" element of type "OUTPUT_MASK".
    bool LoadFromXML(pugi::xml_node options);
    void SaveToXML(CXmlDocHelper& doc) const;
};
