#pragma once
// The program's own version, as the build names it: four numbers joined by dots ("1.0.0.0").
// The program's components, its information window, its preference and settings files and the
// update check all take it from here.
#include <QString>

QString ProgramFileVersion();
