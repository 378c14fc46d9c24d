#pragma once
// The types of the save dialog for the open file and what a chosen name makes of them: the
// file's own container, then each of its streams written alone.
#include <QString>

#include <cstdint>

#include "saving/SaveCommands.h"
#include "saving/SaveFilters.h"

class CMediaTypeChecker;

// The save dialog's types for the open file (of that file type), from its analysis.
engine::SaveFilterSource FilterSourceOf(const CMediaTypeChecker& analysis, int32_t fileType);
// The filter entry of the chosen name: the first type of the dialog's filter whose patterns
// hold its extension; null when none.
const engine::SaveFilterEntry* EntryForName(const QString& filter, const engine::SaveFilterMap& map, const QString& name);
// The name as it is saved under type typeNumber of the dialog's filter: a name whose extension
// no type of the filter holds gets that type's extension added, so no file is written with an
// extension that names another container than it holds. Unchanged when the type has none.
QString NameForChosenType(const QString& filter, int typeNumber, const QString& name);
// What a save of that type writes.
engine::SaveKind KindOf(const engine::SaveFilterEntry& entry);
