#pragma once
// The words of a menu item taken from a language text.
#include <QString>

// Language files write a shortcut after the two characters "\t"; a menu shows the item's own
// shortcut, never those characters and the words after them.
QString MenuCaption(QString text);
