#include "WorkspaceSettings.h"

bool CWorkspaceSettings::Load(XmlSettingsStore& store, const QString& programFolder)
{
    const bool placement = LoadViewSettings(store, m_Settings);
    ViewSettings& o = m_Settings;
    const int32_t storedMapKind = o.MapTypeIndex;
    o.MapTypeIndex = ResolveMapTypeIndex(storedMapKind, programFolder);
    // Without the online pages the kind still chooses the tile style of the program's own map.
    if (o.MapTypeIndex == 0 && (storedMapKind == 444 || storedMapKind == 445))
        o.MapTypeIndex = storedMapKind;

    // The switches read as on or off, and are written back so.
    for (int32_t ViewSettings::*option :
         {&ViewSettings::AutoBackupProjects1, &ViewSettings::ShowInputOutputPanel1, &ViewSettings::MapEnabled, &ViewSettings::MapTiles,
          &ViewSettings::SensorsEnabled, &ViewSettings::NavigateToInterlacedFields,
          &ViewSettings::DisableVideoFrameAlignment, &ViewSettings::SingleThreadModeMPEG2Encoder,
          &ViewSettings::KeepMPEGClosedCaptions, &ViewSettings::PaddingOnMpegTS, &ViewSettings::KeepMPEGTSInfo})
        o.*option = o.*option != 0 ? 1 : 0;
    return placement;
}

void CWorkspaceSettings::Store(XmlSettingsStore& store, bool withPlacement) const
{
    StoreViewSettings(store, m_Settings, withPlacement);
}
