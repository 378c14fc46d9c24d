#pragma once
// The view's part for the project tabs: the size of the interface, the timeline control, the
// library they fill, the main menu's items, the file name under Input, and the library
// preview's panes that go when its tab does.
//
// Threads: UI thread only.
#include <QPointer>
#include <QWidget>

#include <functional>

#include "TabsHost.h"

class CViewCameras;
class CViewOpenedFile;
class CViewTelemetry;
class ILibraryHost;
class ISettingsHost;
class IViewAccess;

class CViewTabsHost final : public ITabsHost {
public:
    // largeInterface is the view's own flag, sliderWindow the control set's; updateFullScreenButtons
    // has the full-screen buttons follow the panes.
    CViewTabsHost(IViewAccess& access, const bool& largeInterface, ISettingsHost& settings, ILibraryHost& library,
                  CViewOpenedFile& openedFile, CViewTelemetry& telemetry, CViewCameras& cameras,
                  const QPointer<QWidget>& sliderWindow, std::function<void()> updateFullScreenButtons);

    int Scale() const override { return m_bLargeInterface ? 2 : 1; }
    void RecalcLayout() override;
    IQVLSliderCtrl* GetSlider() const override;
    QWidget* GetSliderWindow() const override { return m_sliderWindow; }
    const ViewSettings& GetSettings() const override;
    MediaLibraryList& GetLibraryItems() override;
    CMediaLibraryCtrlThumbnails* GetLibraryGrid() const override;
    void RebuildLibraryGrid() override;
    void SetInputFileName(const QString& path) override;
    QString GetOutputFileName() const override;
    void SetOutputFileName(const QString& path) override;
    QAction* GetMenuItem(int position, UINT id) const override;
    void ClearPreviewPanes() override;

private:
    IViewAccess& m_access;
    const bool& m_bLargeInterface;
    ISettingsHost& m_settings;
    ILibraryHost& m_library;
    CViewOpenedFile& m_openedFile;
    CViewTelemetry& m_telemetry;
    CViewCameras& m_cameras;
    const QPointer<QWidget>& m_sliderWindow;  // the control set's, made with the controls
    std::function<void()> m_fnUpdateFullScreenButtons;
};
