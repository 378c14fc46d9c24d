// Preference files of every kind a user's folder may hold, loaded by the built window and saved
// twice: the document that comes out, compared whole. A profile is shown by its action count and
// the keys that differ from the default table.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sstream>

#include "prefs/CommonPreferencesDialog.h"

namespace {

// One row of the table: input is the raw text written to disk, while expected is what Summary
// returns for the saved file, not the file's own text. The name is printed when a check on the row
// fails.
struct FileRow {
    const char* name;
    const char* input;
    const char* expected;
};

// Each profile's actions become actions="count" changed="command=key/modifier ...".
std::string Summary(const QString& path)
{
    pugi::xml_document doc;
    // A file that cannot be parsed gives a text that no row expects, so the comparison fails and
    // shows the reason.
    if (!doc.load_file(path.toUtf8().constData()))
        return "(does not parse)";
    // The baseline for "changed" comes from the program's own default table, so the rows need to
    // name just the keys that deviate from it.
    CHotKeyProfiles defaults(HotKeyTable::MainWindow);
    defaults.FillDefaultKeys();
    for (pugi::xml_node options : doc.child("preferences").children("options")) {
        // The mask page's share is its own tests' matter: here only its current mask.
        if (std::string(options.attribute("type").value()) == "OUTPUT_MASK") {
            // The mask is copied into a string of its own because the pointer pugixml returns
            // belongs to the attribute, which is removed a few lines below.
            const std::string mask = options.attribute("cur_mask").value();
            while (options.first_child())
                options.remove_child(options.first_child());
            while (options.first_attribute())
                options.remove_attribute(options.first_attribute());
            // With the old attributes gone, these two are printed in this order however the saved
            // element had them, for example type="OUTPUT_MASK" cur_mask="[source]".
            options.append_attribute("type") = "OUTPUT_MASK";
            options.append_attribute("cur_mask") = mask.c_str();
            continue;
        }
        // Elements of other types are left untouched, so their attributes and children take part
        // in the comparison exactly as saved.
        if (std::string(options.attribute("type").value()) != "ALL_HOTKEYS")
            continue;
        for (pugi::xml_node profile : options.children()) {
            int count = 0;
            std::string changed;
            for (pugi::xml_node action : profile.children()) {
                // Each child counts, even one whose command the default table does not know, so a
                // stray action would show up as a number other than 34.
                ++count;
                // as_int gives 0 for a missing attribute or one without leading digits, so the
                // summary never fails on a bad number.
                const int command = action.attribute("name").as_int();
                const int key = action.attribute("wVirtualKeyCode").as_int();
                const int modifier = action.attribute("wModifier").as_int();
                // An action is listed when its key or its modifier differs from the default for
                // the same command. With 32794 saved as key 120 without modifier, the text becomes
                // "32794=120/0", and a further difference follows after a space.
                for (const tagHOTKEYITEM& item : defaults.m_vecDefaultItems)
                    if (item.wCommand == command && (item.wVirtualKeyCode != key || item.wModifier != modifier))
                        changed += (changed.empty() ? "" : " ") + std::to_string(command) + "=" + std::to_string(key) + "/" +
                                   std::to_string(modifier);
            }
            // The actions are dropped once they are counted. The two new attributes then land
            // behind the profile's own, which gives name, actions, changed in the expected text.
            while (profile.first_child())
                profile.remove_child(profile.first_child());
            profile.append_attribute("actions") = count;
            profile.append_attribute("changed") = changed.c_str();
        }
    }
    std::ostringstream out;
    // Printing starts at the root element, so an XML declaration does not appear, and format_raw
    // adds no indentation or line breaks that the expected strings would have to repeat.
    doc.document_element().print(out, "", pugi::format_raw);
    return out.str();
}

// Returns void because ASSERT_TRUE can only be used in such functions. Opening with WriteOnly
// truncates, so nothing of the previous row's file remains, and the bytes are flushed when f goes
// out of scope.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as an empty array.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(PreferenceFileTable, LoadedAndSavedTwice)
{
    const std::vector<FileRow> rows = {
        {"foreign elements stay where they are",
         "<preferences version=\"0.9\"><split_into_fragments cur_parts=\"3\"/><RecentfileList><file name=\"/v/a.mp4\"/>"
         "</RecentfileList><options type=\"FOREIGN\" x=\"1\"><y/></options><other a=\"b\">text</other></preferences>",
         "<preferences version=\"1.0.0.0\"><split_into_fragments cur_parts=\"3\"/><RecentfileList><file name=\"/v/a.mp4\"/>"
         "</RecentfileList><options type=\"FOREIGN\" x=\"1\"><y/></options><other a=\"b\">text</other>"
         "<options type=\"ALL_HOTKEYS\" cur_profile=\"Default\"/>"
         "<options type=\"OUTPUT_MASK\" cur_mask=\"[source]_[n:4]\"/><options type=\"VIEW_PREFERENCES\"/><options type=\"CONTROL_PREFERENCES\"/></preferences>"},
        {"typed elements of the pages are kept, not doubled, and their content left",
         "<preferences><options type=\"CONTROL_PREFERENCES\" k=\"1\"><c/></options><options type=\"VIEW_PREFERENCES\"/>"
         "<options type=\"OUTPUT_MASK\" cur_mask=\"[source]\"/></preferences>",
         "<preferences version=\"1.0.0.0\"><options type=\"CONTROL_PREFERENCES\" k=\"1\"><c/></options>"
         "<options type=\"VIEW_PREFERENCES\"/><options type=\"OUTPUT_MASK\" cur_mask=\"[source]\"/>"
         "<options type=\"ALL_HOTKEYS\" cur_profile=\"Default\"/></preferences>"},
        {"a user profile stays current with its keys",
         "<preferences><options type=\"ALL_HOTKEYS\" cur_profile=\"Mine\"><profile name=\"Mine\">"
         "<action name=\"32794\" wVirtualKeyCode=\"120\" wModifier=\"0\"/></profile></options></preferences>",
         "<preferences version=\"1.0.0.0\"><options type=\"ALL_HOTKEYS\" cur_profile=\"Mine\">"
         "<profile name=\"Mine\" actions=\"34\" changed=\"32794=120/0\"/></options>"
         "<options type=\"OUTPUT_MASK\" cur_mask=\"[source]_[n:4]\"/><options type=\"VIEW_PREFERENCES\"/><options type=\"CONTROL_PREFERENCES\"/></preferences>"},
        {"missing and malformed attributes",
         "<preferences><options type=\"ALL_HOTKEYS\" cur_profile=\"M\"><profile name=\"M\">"
         "<action name=\"32794\" wVirtualKeyCode=\"71x\" wModifier=\"2 \"/><action name=\"32797\"/>"
         "<action name=\"abc\" wVirtualKeyCode=\"72\"/><action wVirtualKeyCode=\"75\"/></profile>"
         "</options></preferences>",
         "<preferences version=\"1.0.0.0\"><options type=\"ALL_HOTKEYS\" cur_profile=\"M\">"
         "<profile name=\"M\" actions=\"34\" changed=\"32794=71/2 32797=0/0\"/></options>"
         "<options type=\"OUTPUT_MASK\" cur_mask=\"[source]_[n:4]\"/><options type=\"VIEW_PREFERENCES\"/><options type=\"CONTROL_PREFERENCES\"/></preferences>"},
        {"a profile named Default is never written",
         "<preferences><options type=\"ALL_HOTKEYS\" cur_profile=\"Default\"><profile name=\"Default\">"
         "<action name=\"32794\" wVirtualKeyCode=\"70\" wModifier=\"0\"/></profile></options></preferences>",
         "<preferences version=\"1.0.0.0\"><options type=\"ALL_HOTKEYS\" cur_profile=\"Default\"/>"
         "<options type=\"OUTPUT_MASK\" cur_mask=\"[source]_[n:4]\"/><options type=\"VIEW_PREFERENCES\"/><options type=\"CONTROL_PREFERENCES\"/></preferences>"},
        {"a duplicate profile gives way to the first",
         "<preferences><options type=\"ALL_HOTKEYS\" cur_profile=\"Twice\">"
         "<profile name=\"Twice\"><action name=\"32794\" wVirtualKeyCode=\"120\" wModifier=\"0\"/></profile>"
         "<profile name=\"Twice\"><action name=\"32794\" wVirtualKeyCode=\"121\" wModifier=\"0\"/></profile>"
         "</options></preferences>",
         "<preferences version=\"1.0.0.0\"><options type=\"ALL_HOTKEYS\" cur_profile=\"Twice\">"
         "<profile name=\"Twice\" actions=\"34\" changed=\"32794=120/0\"/></options>"
         "<options type=\"OUTPUT_MASK\" cur_mask=\"[source]_[n:4]\"/><options type=\"VIEW_PREFERENCES\"/><options type=\"CONTROL_PREFERENCES\"/></preferences>"},
        {"missing actions get their default keys",
         "<preferences><options type=\"ALL_HOTKEYS\" cur_profile=\"Few\"><profile name=\"Few\"/></options></preferences>",
         "<preferences version=\"1.0.0.0\"><options type=\"ALL_HOTKEYS\" cur_profile=\"Few\">"
         "<profile name=\"Few\" actions=\"34\" changed=\"\"/></options>"
         "<options type=\"OUTPUT_MASK\" cur_mask=\"[source]_[n:4]\"/><options type=\"VIEW_PREFERENCES\"/><options type=\"CONTROL_PREFERENCES\"/></preferences>"},
        {"an unknown current profile gives the defaults",
         "<preferences><options type=\"ALL_HOTKEYS\" cur_profile=\"Gone\"><profile name=\"Kept\">"
         "<action name=\"32794\" wVirtualKeyCode=\"120\" wModifier=\"0\"/></profile></options></preferences>",
         "<preferences version=\"1.0.0.0\"><options type=\"ALL_HOTKEYS\" cur_profile=\"Default\">"
         "<profile name=\"Kept\" actions=\"34\" changed=\"32794=120/0\"/></options>"
         "<options type=\"OUTPUT_MASK\" cur_mask=\"[source]_[n:4]\"/><options type=\"VIEW_PREFERENCES\"/><options type=\"CONTROL_PREFERENCES\"/></preferences>"},
        {"doubled elements of the window's types become one",
         "<preferences><options type=\"ALL_HOTKEYS\" cur_profile=\"Default\"/><options type=\"VIEW_PREFERENCES\"/>"
         "<options type=\"ALL_HOTKEYS\" cur_profile=\"Default\"/><options type=\"VIEW_PREFERENCES\"/>"
         "<options type=\"FOREIGN\"/><options type=\"FOREIGN\"/></preferences>",
         "<preferences version=\"1.0.0.0\"><options type=\"ALL_HOTKEYS\" cur_profile=\"Default\"/>"
         "<options type=\"VIEW_PREFERENCES\"/><options type=\"FOREIGN\"/><options type=\"FOREIGN\"/>"
         "<options type=\"OUTPUT_MASK\" cur_mask=\"[source]_[n:4]\"/><options type=\"CONTROL_PREFERENCES\"/></preferences>"},
    };
    // The folder and its file are deleted when dir goes out of scope, also after a failed ASSERT.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.xml"));
    for (const FileRow& row : rows) {
        WriteAll(path, row.input);
        // A new window for each row keeps the profiles of one row from reaching the next.
        CPreferencesDialog prefs(nullptr);
        prefs.CreateModeless();
        prefs.LoadFromFile(path);
        // The save goes over the very file that was loaded, so the foreign elements have to
        // survive being written back in place.
        ASSERT_TRUE(prefs.SaveToFile(path)) << row.name;
        const QByteArray once = ReadAll(path);
        ASSERT_TRUE(prefs.SaveToFile(path)) << row.name;
        // The raw bytes are compared here, not the summary, so even a change in whitespace or
        // attribute order between the two saves is caught.
        EXPECT_EQ(ReadAll(path), once) << row.name << ": a second save changed the file";
        // By now the file has been saved twice, so the summary describes the result of the second
        // save.
        EXPECT_EQ(Summary(path), row.expected) << row.name;

        // What was saved loads to the same profiles.
        CPreferencesDialog again(nullptr);
        // The second window starts without knowledge of the first, so whatever matches below must
        // have come through the file.
        again.CreateModeless();
        again.LoadFromFile(path);
        EXPECT_EQ(again.GetHotKeyPage()->GetCurrentProfileName(), prefs.GetHotKeyPage()->GetCurrentProfileName()) << row.name;
        // Key 120 without modifier is the one several rows assign to 32794. The two windows are
        // compared with each other and not with a fixed command, since in other rows the key may
        // belong to no command.
        EXPECT_EQ(again.FindHotKeyCommand(120, 0), prefs.FindHotKeyCommand(120, 0)) << row.name;
    }
}
