#pragma once
// The maker's help pages in the section of the interface language.
#include <QString>

// The section of the maker's site for a language name (as the language file names it, any
// case): "ru", "de", "zh", "ja", "it", "es", else "en". The first listed name found anywhere
// in it decides.
QString LanguageSection(const QString& languageName);

// The support, how-to and preview-FAQ pages of a section; the forum has one address for all.
QString SupportUrl(const QString& section);
QString HowToUrl(const QString& section);
QString FaqPreviewUrl(const QString& section);
QString ForumUrl();
