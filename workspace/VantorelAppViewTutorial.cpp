#include "VantorelAppView.h"

#include "ViewSettings.h"
#include "app/TutorialWizard.h"
#include "app/ViewMenuCommands.h"

// The first-start tutorial, shown over the view, and what it reads and changes of the view.

namespace {

// The tutorial changes the view's options, which the view writes at close: it reads and writes
// them here, so nothing it sets is lost then.
class CViewTutorialHost : public ITutorialWizardHost {
public:
    CViewTutorialHost(CVantorelAppView& view, XmlSettingsStore* store) : m_view(view), m_pStore(store) {}
    bool GetShowTutorial() const override { return m_view.GetSettings().ShowTutorial1 != 0; }
    void SetShowTutorial(bool show) override
    {
        m_view.UpdateSettings([show](ViewSettings& o) { o.ShowTutorial1 = show ? 1 : 0; });
        StoreSettings();
    }
    int GetMarkersMode() const override { return m_view.TimelineHost().GetMarkerMode(); }
    void SetMarkersMode(int mode) override
    {
        m_view.SendMessage(WM_COMMAND, mode == 1 ? ID_MARKERS_MODE_KEEP : ID_MARKERS_MODE_CUT, 0);
    }
    void StoreSettings() override
    {
        m_view.UpdateSettings([mode = m_view.TimelineHost().GetMarkerMode()](ViewSettings& o) { o.SwitchMarkersType = mode; });
        if (m_pStore)
            m_view.StoreSettings(*m_pStore);
    }
    bool GetCollapseIntervals() const override { return m_view.GetSettings().CollapseCutOutIntervals != 0; }
    void SetCollapseIntervals(bool on) override
    {
        m_view.UpdateSettings([on](ViewSettings& o) { o.CollapseCutOutIntervals = on ? 1 : 0; });
        StoreSettings();
    }
    bool GetSyncMediaLibrary() const override { return m_view.GetSettings().SyncMedialibraryAndTimeline != 0; }
    void SetSyncMediaLibrary(bool on) override
    {
        m_view.UpdateSettings([on](ViewSettings& o) { o.SyncMedialibraryAndTimeline = on ? 1 : 0; });
        StoreSettings();
    }

private:
    CVantorelAppView& m_view;
    XmlSettingsStore* m_pStore;
};

} // namespace

void CVantorelAppView::ShowTutorialWizard()
{
    CViewTutorialHost host(*this, GetSettingsStore());
    ::ShowTutorialWizard(this, &host);
}
