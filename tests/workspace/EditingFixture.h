#pragma once
// A timeline slider of 100 s with the editing commands over it, and the timeline's whole
// marker and fragment state as one comparable text.
#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "workspace/MarkerCommands.h"
#include "BareMarkerHost.h"
#include <QAction>
#include <QMenu>

#include "components/slider/QVLSliderCtrl.h"
#include "core/ComponentFactory.h"
#include "platform/win/Menu.h"

constexpr int64_t S = 10000000;

struct TestHost final : BareMarkerHost {
    int64_t snapTo = -1;  // the key-frame time of a new marker; -1 the cursor itself
    bool playing = false;
    bool collapse = false;
    bool noMarkerOnMarker = false;
    bool silenceAvailable = true;
    int pauses = 0, resumes = 0, warnings = 0, changes = 0;
    std::vector<std::pair<unsigned, bool>> checks;

    bool IsPlaying() override { return playing; }
    void PausePlayer() override { ++pauses; }
    void ResumePlayer() override { ++resumes; }
    // A bare timeline has no key frames: the test names the one a new marker goes to.
    int64_t NewMarkerTime(int64_t cursor) override { return snapTo >= 0 ? snapTo : cursor; }
    bool CollapseCutIntervals() override { return collapse; }
    bool DontAddMarkerOnMarker() override { return noMarkerOnMarker; }
    void SetCollapseCutIntervals(bool on) override { collapse = on; }
    void WhenAudioSilenceKnown(std::function<void(bool)> answer) override { answer(silenceAvailable); }
    void WarnAudioSilenceUnsupported() override { ++warnings; }
    void SetKeyFrameMenuCheck(unsigned command, bool checked) override { checks.emplace_back(command, checked); }
    void ProjectChanged() override { ++changes; }
};

class EditingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterSliderComponent(); }

    void SetUp() override
    {
        CComponentRequest request;
        request.Init(GUID_QVLComponents, CLSID_QVLOCXSlider, IID_IQVLSliderCtrl);
        IQVLSliderCtrl* raw = nullptr;
        CComponentResult result(&raw);
        ASSERT_EQ(CreateComponentObject(request, result), S_OK);
        ctrl = ComPtr<IQVLSliderCtrl>::Attach(raw);
        ctrl->SetDuration(100 * S);
        cmds = std::make_unique<CMarkerCommands>(*ctrl.Get(), host);
    }

    // Markers at the given seconds; kept holds one letter per fragment: K kept, C cut out.
    void Build(int32_t mode, const std::vector<int64_t>& seconds, const std::string& kept)
    {
        cmds->SetMarkersMode(mode);
        for (int64_t s : seconds)
            ASSERT_GE(ctrl->AddMarker(s * S), 0);
        ASSERT_EQ(kept.size(), seconds.size() + 1);
        for (size_t f = 0; f < kept.size(); ++f) {
            if (kept[f] == 'K')
                ctrl->KeepInterval(int32_t(f));
            else
                ctrl->CutInterval(int32_t(f));
        }
    }

    // "time:kept state flags" of every marker: "20:C1+20" is a marker at 20 s whose fragment is
    // cut out, with state 1 and flag 0x20; the last marker shows no mark.
    std::string State() const
    {
        QStringList out;
        const int32_t count = ctrl->GetMarkerCount();
        for (int32_t i = 0; i < count; ++i) {
            tagSLIDERMARKER m;
            ctrl->GetMarker(i, m);
            tagSLIDERINTERVAL f;
            QString mark;
            if (ctrl->GetInterval(i, f))
                mark = f.kept ? QStringLiteral("K") : QStringLiteral("C");
            QString s = QString::number(double(m.time) / S) + QLatin1Char(':') + mark + QString::number(m.state);
            if (m.flags)
                s += QLatin1Char('+') + QString::number(m.flags, 16);
            out << s;
        }
        return out.join(QLatin1Char(' ')).toStdString();
    }

    // Everything the control keeps about markers: ids too.
    std::string FullState() const
    {
        std::string s = State();
        for (int32_t i = 0; i < ctrl->GetMarkerCount(); ++i) {
            tagSLIDERMARKER m;
            ctrl->GetMarker(i, m);
            s += " #" + std::to_string(m.id);
        }
        return s;
    }

    // An Edit menu with Undo and Redo whose texts and states the current history keeps.
    void AttachEditMenu()
    {
        undo = edit.addAction(QStringLiteral("Undo\tCtrl+Z"));
        redo = edit.addAction(QStringLiteral("Redo\tCtrl+Y"));
        SetActionCommandId(undo, ID_EDIT_UNDO);
        SetActionCommandId(redo, ID_EDIT_REDO);
        cmds->CurrentStack().SetMenuItems([this](unsigned id) { return FindMenuCommand(&edit, id); });
    }

    std::vector<std::string> History()
    {
        std::vector<std::string> names;
        CUndoRedoStack& stack = cmds->CurrentStack();
        for (int i = 0; i < stack.GetCount(); ++i)
            names.push_back(stack.GetAt(i)->Name().toStdString());
        return names;
    }

    ComPtr<IQVLSliderCtrl> ctrl;
    TestHost host;
    std::unique_ptr<CMarkerCommands> cmds;
    QMenu edit;
    QAction* undo = nullptr;
    QAction* redo = nullptr;
};
