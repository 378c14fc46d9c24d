// The format table's labels reach the file dialogs in the user's language under their keys.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <set>

#include "app/FileFilterText.h"
#include "app/VantorelApp.h"
#include "core/FormatTable.h"

namespace {

std::vector<const FormatText*> Labels(const FormatRow& row)
{
    return {&row.saveLabel, &row.joinLabel, &row.joinAudioLabel, &row.open.label, &row.split.label, &row.join.label};
}

} // namespace

// A label with a key shows that key's text; one without stays English, and no label is taken for
// a shorter one that it holds.
TEST(FormatLabels, TranslateUnderTheirOwnKeys)
{
    std::set<QString> keys;
    for (const FormatRow& row : FormatRows())
        for (const FormatText* label : Labels(row))
            if (label->key)
                keys.insert(QString::fromLatin1(label->key));
    ASSERT_FALSE(keys.empty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keys.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(<?xml version="1.0" encoding="UTF-8"?><XMLLang id="0" version="1.0" language="Keys">)");
    for (const QString& key : keys)
        f.write(QStringLiteral(R"(<Text id="%1" text="[%1]"/>)").arg(key).toUtf8());
    f.write("</XMLLang>");
    f.close();
    ASSERT_TRUE(theApp.LoadLanguageFile(path));
    for (const FormatRow& row : FormatRows())
        for (const FormatText* label : Labels(row)) {
            if (!label->text)
                continue;
            const QString tail = QStringLiteral(" (*.x)|*.x||");
            QString filter = QString::fromLatin1(label->text) + tail;
            LocalizeFileFilter(filter);
            const QString shown = label->key ? u'[' + QString::fromLatin1(label->key) + u']' : QString::fromLatin1(label->text);
            EXPECT_EQ(filter, shown + tail) << row.type << ' ' << label->text;
        }
    theApp.FreeLanguageTable();
}
