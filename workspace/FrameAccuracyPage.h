#pragma once
// The smart-mode preferences page as the frame-accuracy decision sees it: the connected page, its
// two codec lists and the format encoder's last report for the open file. The view keeps one and
// answers the page requests of CViewFrameAccuracy through it.
//
// Threads: UI thread only.
#include <QPointer>
#include <QString>
#include <vector>

class CSmartTrimmingDlg;
struct tagCODECENTRY;

class CFrameAccuracyPage {
public:
    // From now on the lists and the report go to this page.
    void Connect(CSmartTrimmingDlg& page);
    // The codecs that suit the open file become the page's second list.
    void FillFileCodecs(const std::vector<tagCODECENTRY>& codecs);
    // The page's first list, from the format encoder, once per run of the program.
    void InitFiltersList();
    // The report on the page's information field, first "|" as a line break.
    void ShowReport();
    void SetReport(const QString& report) { m_strReport = report; }
    // The page's preferred codecs: true the decoders, false the encoders; empty without the page.
    QString GetPreferredCodecs(bool selector) const;

private:
    QString m_strReport;                  // the format encoder's last report for the open file
    QPointer<CSmartTrimmingDlg> m_pPage;  // the connected smart-mode page
};
