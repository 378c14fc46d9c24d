#pragma once
// What the frame-accuracy decision uses of the view's window: the menu item's choice, the
// smart-trimming page's preferred codecs, its lists and report, and the request to decide again.
// CViewFrameAccuracy implements it; the save commands and the save run's smart mode see no
// more of it.
//
// Threads: UI thread only.
#include <QString>
#include <functional>
#include <vector>

class QObject;
struct tagCODECENTRY;

class IFrameAccuracyHost {
public:
    virtual int IsFrameAccuracyChecked() const = 0;
    // The preferred decoders (selector true) or encoders of the smart-trimming options.
    virtual QString GetSmartTrimmingSetting(bool selector) const = 0;
    virtual void FillSmartTrimmingDialog(const std::vector<tagCODECENTRY>& codecs) = 0;
    virtual void SetFrameAccuracyReport(const QString& report) = 0;
    virtual void ShowFrameAccuracyReport() = 0;
    // recheck(tellUser) runs each time the decision is asked for again, while receiver lives.
    virtual void OnFrameAccuracyRecheck(QObject* receiver, std::function<void(bool tellUser)> recheck) = 0;
    // The preferences, open on the smart-trimming page.
    virtual void ShowSmartTrimmingPreferences() = 0;

protected:
    ~IFrameAccuracyHost() = default;
};
