#pragma once
// A real file opened in a test view, as the open sequence does it, with the timeline's
// background index answering before the test goes on (steps and jumps use it).
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "EventWait.h"
#include "Fixtures.h"
#include "components/slider/SliderRecords.h"
#include "platform/com/Variant.h"
#include "workspace/VantorelAppView.h"
#include "workspace/WorkspaceEditing.h"

inline void OpenFileInView(CVantorelAppView& view, CWorkspaceEditing& editing, const QString& path)
{
    QSignalSpy opened(&editing, &CWorkspaceEditing::opened);
    ASSERT_TRUE(editing.Opening().OpenMediaFile(path));
    ASSERT_TRUE(opened.count() > 0 || opened.wait(20000));
    ASSERT_TRUE(opened.takeFirst().at(0).toBool());
    ComPtr<IModuleConfig> config = ComPtr<IModuleConfig>::Attach(view.ControlSet().Slider()->GetModuleConfig());
    ASSERT_TRUE(WaitForEvents([&] {
        CVariant v = CVariant::FromI8(0);
        return SUCCEEDED(config->GetValue(&SLP_NextKeyFrame, &v));
    }, 20000));
}

inline void OpenFixtureInView(CVantorelAppView& view, CWorkspaceEditing& editing, const QString& fixture)
{
    OpenFileInView(view, editing, FixturePath(fixture));
}
