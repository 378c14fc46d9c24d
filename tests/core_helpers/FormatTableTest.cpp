// The format table: one row a type, names that read back to their row, and the add dialogs'
// filters as their users know them.
#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include "QtPrinters.h"
#include "core/FormatTable.h"

TEST(FormatTable, EachTypeAndNameFindsItsOneRow)
{
    int32_t previous = -1;
    QSet<QString> names;
    for (const FormatRow& row : FormatRows()) {
        EXPECT_GT(row.type, previous) << "rows ascend by type";
        previous = row.type;
        EXPECT_EQ(FindFormat(row.type), &row);
        const QString name = QString::fromLatin1(row.name);
        EXPECT_EQ(FindFormatByName(name, false), &row) << row.name;
        QStringList all = QString::fromLatin1(row.aliases).split(u';', Qt::SkipEmptyParts);
        for (const QString& alias : all) {
            EXPECT_EQ(FindFormatByName(alias, true), &row) << qPrintable(alias);
            EXPECT_EQ(FindFormatByName(alias, false), nullptr) << qPrintable(alias);
        }
        all << name;
        for (const QString& n : all)
            EXPECT_FALSE(names.contains(n)) << "two rows are named " << qPrintable(n);
        names.unite(QSet<QString>(all.begin(), all.end()));
        // A row that writes a container names its writer one way only.
        EXPECT_FALSE(row.muxer && row.muxerByCodec) << row.type;
    }
    EXPECT_EQ(FindFormat(previous + 1), nullptr);
    EXPECT_EQ(FindFormat(-1), nullptr);
    for (const char* text : {"", "AVI", " avi", "mkv"})
        EXPECT_EQ(FindFormatByName(QString::fromLatin1(text), true), nullptr) << '"' << text << '"';
}

// The split and join dialogs' add filters, pattern for pattern: they differ in their Windows
// Media list and in the order of two entries.
TEST(FormatTable, AddDialogFiltersKeepTheirTexts)
{
    const QString video = QStringLiteral("*.avi;*.asf;*.wmv;*.wm;*.mp4;*.mov;*.m4v;*.mp4v;*.3gp;*.mkv;*.flv;");
    const QString audio = QStringLiteral("*.mp3;*.mpa;*.mp1;*.wma;*.wav;*.wave;");
    const QString split = QStringLiteral("Media files (") + video + audio + QStringLiteral(")|") + video + audio
        + QStringLiteral("|Video Files (") + video + QStringLiteral(")|") + video
        + QStringLiteral("|Audio Files (") + audio + QStringLiteral(")|") + audio
        + QStringLiteral("|Windows Media Files (*.asf;*.wmv;*.wm;*.wma;)|*.asf;*.wmv;*.wm;*.wma;"
                         "|AVI Files (*.avi;)|*.avi;"
                         "|MP4 Files (*.mp4;*.mov;*.m4v;*.mp4v;*.3gp;)|*.mp4;*.mov;*.m4v;*.mp4v;*.3gp;"
                         "|Matroska files (*.mkv;)|*.mkv;"
                         "|FLV Files( *.flv;)|*.flv;"
                         "|Wave Audio Files (*.wav;*.wave;)|*.wav;*.wave;"
                         "|MPEG Audio Files (*.mp3;*.mpa;*.mp1;)|*.mp3;*.mpa;*.mp1;"
                         "|All files (*.*)|*.*||");
    const QString joinVideo = QStringLiteral("*.avi;*.wma;*.asf;*.wmv;*.wm;*.mp4;*.mov;*.m4v;*.mp4v;*.3gp;*.mkv;*.flv;");
    const QString join = QStringLiteral("Media files (") + joinVideo + audio + QStringLiteral(")|") + joinVideo + audio
        + QStringLiteral("|Video Files (") + joinVideo + QStringLiteral(")|") + joinVideo
        + QStringLiteral("|Audio Files (") + audio + QStringLiteral(")|") + audio
        + QStringLiteral("|Windows Media Files (*.wma;*.asf;*.wmv;*.wm;)|*.wma;*.asf;*.wmv;*.wm;"
                         "|AVI Files (*.avi;)|*.avi;"
                         "|MP4 Files (*.mp4;*.mov;*.m4v;*.mp4v;*.3gp;)|*.mp4;*.mov;*.m4v;*.mp4v;*.3gp;"
                         "|FLV Files( *.flv;)|*.flv;"
                         "|Matroska files (*.mkv;)|*.mkv;"
                         "|Wave Audio Files (*.wav;*.wave;)|*.wav;*.wave;"
                         "|MPEG Audio Files (*.mp3;*.mpa;*.mp1;)|*.mp3;*.mpa;*.mp1;"
                         "|All files (*.*)|*.*||");
    EXPECT_EQ(SplitAddFilesFilter(), split);
    EXPECT_EQ(JoinAddFilesFilter(), join);
}

// The open dialog's entries: the families each of their own, the MPEG types sharing one, and
// every pattern of a family also in the collected entries.
TEST(FormatTable, OpenDialogCollectsEachFamilysPatterns)
{
    const QStringList parts = OpenMediaFilter().split(u'|');
    ASSERT_GE(parts.size(), 4);
    QStringList labels;
    std::map<QString, QStringList> patterns;
    for (qsizetype i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2) {
        const QString label = parts[i].section(QStringLiteral(" ("), 0, 0);
        labels << label;
        patterns[label] = parts[i + 1].split(u';');
        EXPECT_EQ(parts[i], label + QStringLiteral(" (") + parts[i + 1] + u')');
    }
    EXPECT_EQ(labels, (QStringList {"Media files", "Video files", "Audio files", "Windows Media files", "AVI files",
                                    "MP4 files", "Matroska files", "MPEG files", "FLV files", "Waveform Audio",
                                    "All files"}));
    EXPECT_EQ(patterns["MPEG files"], QStringLiteral("*.mpg;*.mpeg;*.vob;*.ts;*.mts;*.m2t;*.m2ts;*.m2v;*.mpv;*.h264;*.ves;*.m1v").split(u';'));
    EXPECT_EQ(patterns["Windows Media files"], QStringLiteral("*.asf;*.wmv;*.wm;*.wma").split(u';'));
    EXPECT_EQ(patterns["All files"], QStringList {"*.*"});
    const QSet<QString> media(patterns["Media files"].begin(), patterns["Media files"].end());
    EXPECT_EQ(media.size(), patterns["Media files"].size()) << "a pattern twice";
    for (const QString& label : labels.mid(3, labels.size() - 4))
        for (const QString& p : patterns[label])
            EXPECT_TRUE(media.contains(p)) << qPrintable(p);
    EXPECT_EQ(patterns["Video files"].size() + patterns["Audio files"].size(), media.size());
    EXPECT_TRUE(patterns["Audio files"].contains("*.wma") && patterns["Audio files"].contains("*.opus"));
    EXPECT_FALSE(patterns["Video files"].contains("*.wma"));
    EXPECT_TRUE(OpenMediaFilter().endsWith(QStringLiteral("|All files (*.*)|*.*||")));
}

// A file the program names after a type it joins and cuts is shown among the open dialog's
// media files: the join manager proposed ".m1v" for MPEG-1 video, which the dialog hid.
TEST(FormatTable, OpenDialogShowsTheFilesTheProgramNames)
{
    // "ps": the desktop takes it for PostScript; "raw": the stream's own bytes, no container.
    const QStringList unopened {"ps", "raw"};
    const QStringList media = OpenMediaFilter().section(u'|', 1, 1).split(u';');
    int checked = 0;
    for (const FormatRow& row : FormatRows()) {
        if (!row.joinLabel.text)
            continue;  // not a media file: subtitles, pictures
        for (const char* ext : {row.extension, row.joinExtension, row.saveExtension}) {
            if (!*ext || unopened.contains(QLatin1String(ext)))
                continue;
            ++checked;
            EXPECT_TRUE(media.contains(QStringLiteral("*.") + QLatin1String(ext))) << row.type << " *." << ext;
        }
    }
    EXPECT_GT(checked, 20);
}
