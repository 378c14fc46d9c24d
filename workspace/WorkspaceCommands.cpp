#include "WorkspaceCommands.h"

#include <algorithm>

namespace {

using O = WorkspaceCommandOwner;

void Add(std::vector<WorkspaceCommand>& table, O owner, std::initializer_list<UINT> ids)
{
    for (UINT id : ids)
        table.push_back({id, owner});
}

void AddRange(std::vector<WorkspaceCommand>& table, O owner, UINT first, UINT last)
{
    for (UINT id = first; id <= last; ++id)
        table.push_back({id, owner});
}

std::vector<WorkspaceCommand> BuildTable()
{
    std::vector<WorkspaceCommand> t;
    Add(t, O::Markers, {1005, 1326, 1007, 1006, 1008, 1195, 1017, 1328, 33234, 33235, 33018, 32797, 33011, 33237,
                        32773, 32799, 33166, 32976, 32977, 32981, 33232, 33233, 33255, 33256, 57643, 57644, 33057});
    Add(t, O::Playback, {141, 140, 1001, 139, 200, 1173, 1174, 1018, 32794, 32795, 32793, 33045, 33047, 32948, 33046,
                         32950, 32951, 32832, 32833, 32972, 32973, 1019, 1020, 32954, 32955, 32968, 32969, 1358});
    Add(t, O::Layout, {1404, 1405, 1406, 1407, 1408, 1409, 1217, 1218, 1220, 1222, 1361, 1362});
    AddRange(t, O::Layout, 1397, 1402);
    Add(t, O::View, {1266, 1329, 1357, 32869, 32871, 32872, 32836, 1015, 32841, 32860, 33105,
                     33170, 33171, 33172, 1302, 1314});
    Add(t, O::Tools, {57666, 32901, 33117, 33118, 33119, 32909, 32919, 32920, 1373, 32984, 33129, 33042, 33120,
                      1354, 1230});
    AddRange(t, O::Tools, 33130, 33133);
    Add(t, O::Layout, {1395});
    Add(t, O::Open, {1311, 1313, 57602, 33122, 201, 1352, 33251, 33252, 33253, 33254, 33257, 33258, 33261, 33262,
                     1394, 1228, 1248, 1403});
    Add(t, O::FrameAccuracy, {33108, 32774, 33227});
    Add(t, O::Save, {1009, 32800, 32843, 32844, 32875, 1177, 32772, 202, 33086, 33207, 1175, 1176, 32874, 33182,
                     33193, 1267, 1229});
    AddRange(t, O::Save, 33188, 33192);
    Add(t, O::Lists, {33034, 33208, 33041, 32845, 33209, 32846, 32873, 33081, 33214, 33082, 33073, 33087, 33141});
    return t;
}

}  // namespace

const std::vector<WorkspaceCommand>& WorkspaceCommandTable()
{
    static const std::vector<WorkspaceCommand> table = BuildTable();
    return table;
}

WorkspaceCommandOwner FindCommandOwner(UINT id, bool* found)
{
    const auto& table = WorkspaceCommandTable();
    auto it = std::find_if(table.begin(), table.end(), [id](const WorkspaceCommand& c) { return c.id == id; });
    if (found)
        *found = it != table.end();
    return it != table.end() ? it->owner : WorkspaceCommandOwner::View;
}

const std::vector<UINT> kNoFileToolsGrayed = {32917, 32919, 32920};
const std::vector<UINT> kZoomItems = {32954, 32955, 1019, 1020, 32968, 32969};
const std::vector<UINT> kNoFileEditItems = {33234, 33235, 32797, 33011, 33237, 33018, 32773,
                                            32799, 33182, 32800, 32793, 32794, 32795, 33166};
const std::vector<UINT> kNoFileNavigationItems = {33045, 33047, 32948, 33046, 32833, 32832, 32950,
                                                  32951, 32972, 32973, 32976, 32977, 32981};
const std::vector<UINT> kLoadedEditItems = {33234, 33235, 32797, 33011, 33237, 32773,
                                            32799, 33182, 32800, 32793, 32794, 32795};
const std::vector<UINT> kLoadedNavigationItems = {32948, 33046, 32833, 32832, 32950, 32951,
                                                  32972, 32973, 32976, 32977, 32981};
const std::vector<UINT> kFileItemsKeptEnabled = {33122, 32845, 57665, 33034, 33081};
const std::vector<UINT> kMarkerHotKeyCommands = {32773, 32797, 32799, 33011, 33018, 33234, 33235, 33237};
const std::vector<UINT> kEditMenuCheckedHotKeys = {32773, 32797, 33011, 33237, 32799, 32800, 33018, 33182,
                                                   33234, 33235};
