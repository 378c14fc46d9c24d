#pragma once
// The one way a command reaches its handler. Menus, buttons, accelerators, hot keys, the
// timeline's context menu and the task list's protocol all call Run. The command table
// (app/FrameCommands.h) declares each command once; the concern that owns a row binds its
// handler here to the row's id, with the rule that says when it may run. A command nobody
// bound does nothing (the tests hold every row of the workspace to a handler).
//
// Threads: UI thread only.
#include <functional>
#include <unordered_map>

#include "WorkspaceCommands.h"

class CCommandTable {
public:
    using Handler = std::function<void()>;
    using Rule = std::function<bool()>;

    // Binds a command for binder (the object that unbinds it when it goes). A command whose
    // rule answers false does nothing; a later binding of the same id replaces the earlier one.
    void Bind(const void* binder, UINT id, Handler handler, Rule enabled = {});
    // Every binding of binder goes.
    void Unbind(const void* binder);
    bool IsBound(UINT id) const { return m_Bound.count(id) != 0; }
    bool IsBoundBy(const void* binder, UINT id) const
    {
        auto it = m_Bound.find(id);
        return it != m_Bound.end() && it->second.binder == binder;
    }
    // The rule a bound command runs under; empty when it always runs or nobody bound it.
    Rule RuleOf(UINT id) const
    {
        auto it = m_Bound.find(id);
        return it != m_Bound.end() ? it->second.enabled : Rule();
    }

    // Runs a command's handler. False for an id nobody bound.
    bool Run(UINT id) const;
    // The command that a timeline context-menu item stands for runs.
    bool RunContextCommand(UINT contextId) const;
    // The command a timeline context-menu item stands for; 0 for none.
    static UINT CommandOfContextItem(UINT contextId);

private:
    struct Binding {
        const void* binder;
        Handler handler;
        Rule enabled;
    };
    std::unordered_map<UINT, Binding> m_Bound;
};
