#pragma once
// The start of the editing engine: it is created with the language file and the work folder,
// gets its start-up parameters, and the maker's components it reports are listed in the main
// window's Info report. A component the program needs and cannot find is named to the user
// once the main window shows, and the Info report follows.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/dshow/DShow.h"
#include "saving/EngineConnection.h"

class QObject;

struct ComponentCheckResult {
    std::vector<engine::EngineComponent> entries;  // in the Info report's order
    QStringList missing;                           // names of the components not found
    HRESULT engine = E_FAIL;                       // the engine's creation
};

// Entries the engine left without a version that name one of the profile's filters take that
// filter's module path and version; the others stay as they are. Nothing for a null kind.
void CheckRequiredComponents(std::vector<engine::EngineComponent>& list, REFGUID kind, const QString& profile);
// Creates the engine on connection and checks the components; the entries go to the main
// frame's Info report and the missing ones to the application's list.
ComponentCheckResult StartEditEngine(engine::CEngineConnection& connection);
// The missing-components box over the main window, then its Info window; queued on context so
// that it shows after the window. Nothing when none is missing.
void ReportMissingComponentsLater(QObject* context);
// The box's text for the names.
QString MissingComponentsText(const QStringList& names);
// The main frame's Info window lists the filters of the graph graph() answers (null: none)
// after the components, each time it opens.
void ListPreviewFiltersInInfo(std::function<IFilterGraph*()> graph);
