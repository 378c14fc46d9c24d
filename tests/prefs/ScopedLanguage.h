#pragma once
// A language of a few texts, current for one test.
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

#include "core/XMLLangTable.h"

// Loads a language file of the given texts into the current language for one test.
class ScopedLanguage {
public:
    explicit ScopedLanguage(const std::vector<std::pair<QString, QString>>& texts)
    {
        QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XMLLang id=\"0\" language=\"Test\" version=\"1.0\">\n");
        for (const auto& [id, text] : texts)
            xml += QStringLiteral("<Text id=\"%1\" text=\"%2\"/>\n").arg(id, text);
        xml += QStringLiteral("</XMLLang>\n");
        const QString path = m_Dir.filePath(QStringLiteral("test.xml"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml.toUtf8());
        f.close();
        auto table = std::make_shared<CXMLLangTable>();
        EXPECT_TRUE(table->Load(path)) << qPrintable(table->GetLastError());
        CurrentLanguage().Set(table);
    }
    ~ScopedLanguage() { CurrentLanguage().Set(nullptr); }

private:
    QTemporaryDir m_Dir;
};
