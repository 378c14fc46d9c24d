/*
 * Picks from the shared command table the rows that the workspace's objects bind, and answers
 * questions about them by id or by rule. The frame's and the application's rows stay out of
 * WorkspaceCommandTable and FindCommandOwner, while the rule queries look at the whole table. The
 * menu-state lists at the end are filled once, at program start, through CommandsWithRule.
 */
#include "WorkspaceCommands.h"

namespace R = CommandRule;

bool IsWorkspaceCommand(const CommandRow& row)
{
    return row.owner != CommandOwner::Frame && row.owner != CommandOwner::App;
}

const std::vector<CommandRow>& WorkspaceCommandTable()
{
    static const std::vector<CommandRow> rows = [] {
        std::vector<CommandRow> bound;
        for (const CommandRow& row : CommandRows())
            if (IsWorkspaceCommand(row))
                bound.push_back(row);
        return bound;
    }();
    return rows;
}

CommandOwner FindCommandOwner(UINT id, bool* found)
{
    const CommandRow* row = FindCommandRow(id);
    const bool bound = row && IsWorkspaceCommand(*row);
    if (found)
        *found = bound;
    return bound ? row->owner : CommandOwner::View;
}

// One shared bit is enough here, whereas CommandsWithRule wants them all: a row with rules 1 asked
// for 3 passes here and fails there.
bool HasCommandRule(UINT id, uint32_t rule)
{
    const CommandRow* row = FindCommandRow(id);
    return row && (row->rules & rule) != 0;
}

std::vector<UINT> CommandsWithRule(uint32_t rule, int menu)
{
    std::vector<UINT> ids;
    for (const CommandRow& row : CommandRows())
        if ((row.rules & rule) == rule && (menu < 0 || row.StateMenu() == menu))
            ids.push_back(row.id);
    return ids;
}

const std::vector<UINT> kNoFileToolsGrayed = CommandsWithRule(R::GrayedWithoutFile, kToolsMenu);
const std::vector<UINT> kZoomItems = CommandsWithRule(R::ZoomItem);
const std::vector<UINT> kNoFileEditItems = CommandsWithRule(R::GrayedWithoutFile, kEditMenu);
const std::vector<UINT> kNoFileNavigationItems = CommandsWithRule(R::GrayedWithoutFile, kNavigationMenu);
const std::vector<UINT> kLoadedEditItems = CommandsWithRule(R::EnabledWithFile, kEditMenu);
const std::vector<UINT> kLoadedNavigationItems = CommandsWithRule(R::EnabledWithFile, kNavigationMenu);
const std::vector<UINT> kFileItemsKeptEnabled = CommandsWithRule(R::KeptWithoutFile);
