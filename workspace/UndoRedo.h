#pragma once
// Undoable edits of the timeline: the actions, the marker snapshots they keep and the history
// of one timeline item.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/FrameCommands.h"  // the undo and redo ids
#include "components/slider/SliderRecords.h"

class QAction;
class QAction;
class CMarkerCommands;
class IMarkerCommandsHost;


// The markers of the control with the keep/cut mark of the fragment that starts at each, and
// the cursor. The records carry no keep/cut mark, so the snapshot keeps it beside them.
struct MarkerSnapshot {
    std::vector<tagSLIDERMARKER> markers;
    std::vector<uint8_t> kept;  // by fragment
    int64_t cursor = 0;
};

class IActionBase {
public:
    explicit IActionBase(CMarkerCommands* view) : m_pView(view) {}
    virtual ~IActionBase() = default;

    virtual void Redo() = 0;
    virtual void Undo() = 0;
    virtual void GetName(QString& name) const = 0;

    QString Name() const
    {
        QString s;
        GetName(s);
        return s;
    }
    // 0 while the action stands done, 1 once undone.
    uint8_t Direction() const { return m_bUndo; }
    // A step on the markers needs the open file; one on the timeline's files brings it back.
    bool NeedsOpenInput() const { return m_bNeedsOpenInput; }

protected:
    uint8_t m_bUndo = 0;
    bool m_bNeedsOpenInput = true;
    CMarkerCommands* m_pView;
};

class CURActionMarkerAdd final : public IActionBase {
public:
    CURActionMarkerAdd(CMarkerCommands* view, int64_t time, bool endMarker, int32_t markerMode)
        : IActionBase(view), m_rtTime(time), m_bEnd(endMarker), m_nMarkerMode(markerMode) {}
    void Redo() override;
    void Undo() override;
    void GetName(QString& name) const override;

    int64_t m_llId = -1;  // the added marker, -1 until the first run
    int64_t m_rtTime;
    bool m_bEnd;
    MarkerSnapshot m_before;
    int32_t m_nMarkerMode;
    // The view's last added marker before the first run: every run decides from it.
    tagSLIDERMARKER m_lastAddedBefore;
};

class CURActionMarkerMove final : public IActionBase {
public:
    CURActionMarkerMove(CMarkerCommands* view, int64_t id, int64_t newTime, int64_t oldTime)
        : IActionBase(view), m_llId(id), m_rtNew(newTime), m_rtOld(oldTime) {}
    void Redo() override;
    void Undo() override;
    void GetName(QString& name) const override;

    int64_t m_llId, m_rtNew, m_rtOld;
};

// The base of the actions whose redo must reproduce marker changes made after their first run.
class CURSnapshotAction : public IActionBase {
public:
    using IActionBase::IActionBase;
    // Right after the first run, when the command changed more markers.
    void TakeAfterSnapshot();
    bool HasAfterSnapshot() const { return m_bAfterTaken; }

    MarkerSnapshot m_before;
    bool m_bAfterTaken = false;
    MarkerSnapshot m_after;
};

class CURActionMarkersRemove final : public CURSnapshotAction {
public:
    CURActionMarkersRemove(CMarkerCommands* view, std::vector<tagSLIDERMARKER> removed)
        : CURSnapshotAction(view), m_removed(std::move(removed)) {}
    void Redo() override;
    void Undo() override;
    void GetName(QString& name) const override;

    std::vector<tagSLIDERMARKER> m_removed;
};

class CURActionClearAllMarkers final : public IActionBase {
public:
    CURActionClearAllMarkers(CMarkerCommands* view, MarkerSnapshot all) : IActionBase(view), m_all(std::move(all)) {}
    void Redo() override;
    void Undo() override;
    void GetName(QString& name) const override;

    MarkerSnapshot m_all;
};

class CURActionIntervalKeepCut final : public CURSnapshotAction {
public:
    CURActionIntervalKeepCut(CMarkerCommands* view, int32_t fragment, bool keep, DWORD flags)
        : CURSnapshotAction(view), m_nFragment(fragment), m_bKeep(keep), m_dwFlags(flags) {}
    void Redo() override;
    void Undo() override;
    void GetName(QString& name) const override;

    int32_t m_nFragment;
    bool m_bKeep;
    DWORD m_dwFlags;
    int32_t m_nMarkerMode = 0;
};

class CURActionIntervalsInvert final : public IActionBase {
public:
    CURActionIntervalsInvert(CMarkerCommands* view, MarkerSnapshot all) : IActionBase(view), m_all(std::move(all)) {}
    void Redo() override;
    void Undo() override;
    void GetName(QString& name) const override;

    MarkerSnapshot m_all;
};

class CURActionIntervalAudioSilence final : public IActionBase {
public:
    CURActionIntervalAudioSilence(CMarkerCommands* view, int32_t fragment, uint8_t kept, DWORD flags)
        : IActionBase(view), m_nFragment(fragment), m_bKept(kept), m_dwFlags(flags) {}
    void Redo() override;
    void Undo() override;
    void GetName(QString& name) const override;

    int32_t m_nFragment;
    uint8_t m_bKept;
    DWORD m_dwFlags;
};

// A marker change that no other action describes: redo and undo restore the markers as they
// were after and before it.
class CURActionMarkerEdit final : public CURSnapshotAction {
public:
    CURActionMarkerEdit(CMarkerCommands* view, QString key, QString english)
        : CURSnapshotAction(view), m_strKey(std::move(key)), m_strEnglish(std::move(english)) {}
    void Redo() override;
    void Undo() override;
    void GetName(QString& name) const override;

    QString m_strKey, m_strEnglish;
};

// The two key-frame positioning switches of the Control menu.
class CURActionKeyFrameCheckBox final : public IActionBase {
public:
    // host: where the check mark is shown.
    CURActionKeyFrameCheckBox(CMarkerCommands* view, IMarkerCommandsHost& host, unsigned command, bool wasChecked)
        : IActionBase(view), m_host(host), m_nCommand(command), m_bWasChecked(wasChecked) {}
    void Redo() override;
    void Undo() override;
    void GetName(QString& name) const override;

    IMarkerCommandsHost& m_host;
    unsigned m_nCommand;
    bool m_bWasChecked;
};

// The history of one timeline item.
class CUndoRedoStack {
public:
    CUndoRedoStack() = default;
    CUndoRedoStack(const CUndoRedoStack&) = delete;
    CUndoRedoStack& operator=(const CUndoRedoStack&) = delete;

    void Push(std::unique_ptr<IActionBase> action);
    void Undo();
    void Redo();
    void Clear();
    void TruncateFrom(int n);
    IActionBase* GetAt(int i) const;
    IActionBase* GetCurrent() const { return GetAt(m_nIndex - 1); }
    int GetCount() const { return static_cast<int>(m_actions.size()); }
    int GetIndex() const { return m_nIndex; }

    // Where the Undo and Redo items are found by command id; none (or a null item) skips the
    // menu work.
    using MenuItems = std::function<QAction*(unsigned id)>;
    void SetMenuItems(MenuItems items) { m_fnMenuItems = std::move(items); }
    void EnableItem(unsigned id, bool enable);
    void UpdateMenuItem(unsigned id);
    void UpdateMenu();

private:
    QAction* Item(unsigned id) const;

    std::vector<std::unique_ptr<IActionBase>> m_actions;
    int m_nIndex = 0;
    MenuItems m_fnMenuItems;
};
