#include "PreferencesPage.h"
