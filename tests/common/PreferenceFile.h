#pragma once
// A settings store in XML mode writes only into a preference file: a new file gets the empty
// "preferences" document first, as the preferences export writes it before the store opens it.
#include <QFile>

#include "core/XmlSettingsStore.h"

inline bool OpenStoreOnPreferenceFile(XmlSettingsStore& store, const QString& path)
{
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preferences/>\n") < 0)
            return false;
    }
    return store.Open(path);
}
