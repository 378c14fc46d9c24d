/*
 * Keeps one handler per command id, with an optional rule, in a map that Bind fills and Unbind
 * clears by the binder's address. Run looks the id up, asks the rule and calls the handler; a
 * context-menu id is first translated through the workspace's command rows and then takes the same
 * path.
 */
#include "CommandTable.h"

void CCommandTable::Bind(const void* binder, UINT id, Handler handler, Rule enabled)
{
    m_Bound[id] = Binding{binder, std::move(handler), std::move(enabled)};
}

void CCommandTable::Unbind(const void* binder)
{
    std::erase_if(m_Bound, [binder](const auto& entry) { return entry.second.binder == binder; });
}

bool CCommandTable::Run(UINT id) const
{
    auto it = m_Bound.find(id);
    if (it == m_Bound.end())
        return false;
    // A refused command still answers true: the result tells that the id is bound, not that its
    // handler ran.
    if (it->second.enabled && !it->second.enabled())
        return true;
    // A copy: the handler may unbind its own binder (a close tears the markers down).
    const Handler handler = it->second.handler;
    handler();
    return true;
}

UINT CCommandTable::CommandOfContextItem(UINT contextId)
{
    if (contextId == 0)
        return 0;
    for (const CommandRow& row : WorkspaceCommandTable())
        if (row.contextId == contextId)
            return row.id;
    return 0;
}

bool CCommandTable::RunContextCommand(UINT contextId) const
{
    const UINT id = CommandOfContextItem(contextId);
    return id != 0 && Run(id);
}
