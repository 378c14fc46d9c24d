#pragma once
// Asking the user where an MPEG-2 index goes when neither of its usual places can be written.
#include <QString>

class QWidget;

// "... cannot create file:" for path, in a box owned by owner.
void ShowCannotCreateFile(const QString& path, QWidget* owner);
// A Save As dialog for the index of mediaPath, asked again (after the cannot-create message)
// until the name can be written; empty when the user cancels. The media file itself is never
// accepted as its own index.
QString ChooseIndexFileName(const QString& mediaPath, QWidget* owner);
