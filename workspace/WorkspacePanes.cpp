#include "WorkspacePanes.h"

#include "CameraViews.h"

WorkspacePaneState::WorkspacePaneState() = default;
WorkspacePaneState::~WorkspacePaneState() = default;
