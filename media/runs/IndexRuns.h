#pragma once
// Runs of the editing engine for index files: the engine is a component of a later layer, so
// the runs that drive it live here, above it; where index files go is media/IndexFiles.h.
#include <QString>
#include <functional>

#include "components/editengine/EditEngineInterfaces.h"
#include "media/IndexFiles.h"

// The editing engine, created by class id through the component factory, with its parameter
// interface. The failure of either step is returned.
HRESULT CreateEditEngine(ComPtr<ITrimmerObjControl>& engine, ComPtr<IModuleConfig>& config);

// Creates the engine by class id and starts it indexing mediaPath into indexPath (chosen with
// ChooseIndexTarget and written back). S_FALSE when no index path is writable (nothing
// started). The caller owns engine and follows the run through callback. For an MPEG-2 index
// whose usual places cannot be written, askName (given the last path tried) tells the user
// and lets him choose one; its empty answer, or no askName, starts nothing. languageFile is the
// program's language file, for the texts the engine reports.
using IndexNameAsker = std::function<QString(const QString& failedPath)>;
HRESULT RunMpeg2Indexing(const QString& mediaPath, ITrimmerObjControlCB* callback, const QString& profile,
                         QString& indexPath, ComPtr<ITrimmerObjControl>& engine, int32_t kind,
                         const IndexNameAsker& askName, const QString& languageFile = QString());

