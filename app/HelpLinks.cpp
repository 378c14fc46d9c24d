/*
 * Builds help page addresses from a language name. LanguageSection turns the name into a short
 * section code, which the caller passes to the address functions; they put the site, the section
 * and the page together through Page.
 */
#include "HelpLinks.h"

namespace {

const char kSite[] = "https://www.tesmark.example/";

struct SectionNames {
    const char* section;
    // Upper case, as the name is converted before the comparison; a null slot is skipped.
    const char16_t* names[2];
};

// In the order they are looked for.
const SectionNames kSections[] = {
    {"ru", {u"RUSSIAN", u"РУССКИЙ"}}, {"de", {u"GERMAN", u"DEUTSCH"}}, {"zh", {u"CHINESE", nullptr}},
    {"ja", {u"JAPANESE", nullptr}},  {"it", {u"ITALIAN", nullptr}},  {"es", {u"SPANISH", nullptr}},
};

// The English pages stand at the site's top; the others below their section.
QString Page(const QString& section, const char* page)
{
    // "de" with "support" gives the path "de/support"; an empty section or "en" gives just
    // "support".
    const QString prefix = section.isEmpty() || section == QLatin1String("en") ? QString() : section + QLatin1Char('/');
    return QLatin1String(kSite) + prefix + QLatin1String(page);
}

} // namespace

QString LanguageSection(const QString& languageName)
{
    const QString name = languageName.toUpper();
    // The table's order decides, not the position in the text: a name holding both "German" and
    // "Russian" gives "ru".
    for (const SectionNames& s : kSections)
        for (const char16_t* n : s.names)
            if (n && name.contains(QString::fromUtf16(n)))
                return QString::fromLatin1(s.section);
    return QStringLiteral("en");
}

QString SupportUrl(const QString& section)
{
    return Page(section, "support");
}

QString HowToUrl(const QString& section)
{
    return Page(section, "howto");
}

QString FaqPreviewUrl(const QString& section)
{
    return Page(section, "faq/preview");
}

QString ForumUrl()
{
    return QLatin1String(kSite) + QStringLiteral("forum");
}
