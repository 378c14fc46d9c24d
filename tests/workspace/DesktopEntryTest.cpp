// The installed desktop entry offers the program for the files it opens.
#include <gtest/gtest.h>

#include <QFile>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <map>

#include "WorkspaceOpening.h"

namespace {

QSet<QString> EntryMimeTypes()
{
    QFile file(QStringLiteral(VANTOREL_SOURCE_DIR "/app/main/vantorel.desktop.in"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> types;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("MimeType="))
            for (const QString& t : QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts))
                types.insert(t);
    return types;
}

// The program's own document types, as its shared-mime-info package defines them: type and globs.
std::map<QString, QStringList> OwnMimeTypes()
{
    QFile file(QStringLiteral(VANTOREL_SOURCE_DIR "/app/main/vantorel-mime.xml"));
    std::map<QString, QStringList> types;
    if (!file.open(QIODevice::ReadOnly))
        return types;
    QXmlStreamReader xml(&file);
    QString current;
    while (!xml.atEnd()) {
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() == u"mime-type")
            types[current = xml.attributes().value(QStringLiteral("type")).toString()];
        else if (xml.name() == u"glob" && !current.isEmpty())
            types[current] << xml.attributes().value(QStringLiteral("pattern")).toString();
    }
    return types;
}

// The patterns of the Open dialog's first row ("Media files").
QStringList MediaPatterns()
{
    const QStringList parts = CWorkspaceOpening::GetOpenMediaFilter().split(QLatin1Char('|'));
    return parts.size() > 1 ? parts[1].split(QLatin1Char(';'), Qt::SkipEmptyParts) : QStringList();
}

} // namespace

TEST(DesktopEntry, NamesAKnownTypeForEveryKindTheOpenDialogShows)
{
    const QSet<QString> listed = EntryMimeTypes();
    ASSERT_FALSE(listed.isEmpty());
    QMimeDatabase db;
    const std::map<QString, QStringList> own = OwnMimeTypes();
    for (const QString& name : listed)
        EXPECT_TRUE(db.mimeTypeForName(name).isValid() || own.count(name)) << "not a known type: " << name.toStdString();

    const QStringList patterns = MediaPatterns();
    ASSERT_GT(patterns.size(), 10);
    int checked = 0;
    for (const QString& pattern : patterns) {
        const QString file = QStringLiteral("a") + pattern.mid(1);
        const QList<QMimeType> types = db.mimeTypesForFileName(file);
        if (types.isEmpty())
            continue;  // the desktop knows no type for it: nothing to offer the program under
        ++checked;
        bool offered = false;
        for (const QMimeType& type : types) {
            offered = offered || listed.contains(type.name());
            for (const QString& alias : type.aliases())
                offered = offered || listed.contains(alias);
        }
        EXPECT_TRUE(offered) << file.toStdString() << " (" << types.constFirst().name().toStdString() << ")";
    }
    EXPECT_GT(checked, 10);
}

// Projects, task lists and join lists open from a file manager too: the installed types name
// their extensions and the entry lists every one of them.
TEST(DesktopEntry, ListsTheProgramsOwnDocumentTypes)
{
    const std::map<QString, QStringList> own = OwnMimeTypes();
    const QSet<QString> listed = EntryMimeTypes();
    QStringList globs;
    for (const auto& [type, patterns] : own) {
        EXPECT_TRUE(type.startsWith(QStringLiteral("application/x-"))) << type.toStdString();
        EXPECT_TRUE(listed.contains(type)) << type.toStdString() << " is not in the desktop entry";
        globs += patterns;
    }
    globs.sort();
    EXPECT_EQ(globs, (QStringList {QStringLiteral("*.jxtl"), QStringLiteral("*.ssp"), QStringLiteral("*.xtl")}));
}
