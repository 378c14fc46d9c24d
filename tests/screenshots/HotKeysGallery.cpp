// Shows the hot-key page (a user profile current, one row selected, then one row capturing a
// key) and the profile-name dialog with a name typed, and saves a picture of each:
//   hotkeys_gallery OUTDIR [PREFIX]
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTest>
#include <QThread>

#include "app/FrameCommands.h"
#include "platform/win/ProgramFonts.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/HotKeyDialog.h"
#include "prefs/ProfileNameDialog.h"

namespace {

void Settle()
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

void Save(QWidget& w, const QDir& dir, const QString& name)
{
    Settle();
    w.grab().save(dir.filePath(name + QStringLiteral(".png")));
}

int RowOf(CHotKeyDialog& page, WORD command)
{
    const auto& items = page.GetProfiles()->m_vecItems;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].wCommand == command)
            return page.GetList().FindItemRow(static_cast<int>(i + 1));
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    UseProgramFonts();
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    const QString prefix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(out.path());

    CPreferencesDialog preferences(nullptr);
    CHotKeyProfiles& profiles = *preferences.GetHotKeyPage();
    profiles.AddProfile(QStringLiteral("Editing"));
    profiles.SetItemKey(2, VK_F1 + 8, HOTKEYF_EXT);

    CAllHotKeysDialog page;
    page.SetProfiles(&profiles);
    page.CreateModeless();
    page.show();
    page.GetList().SelectRow(RowOf(page, ID_PLAY));
    Save(page, out, prefix + QStringLiteral("page"));

    // Ctrl held on the next row: the editor shows the key as far as it is pressed.
    page.GetList().SelectRow(RowOf(page, ID_REMOVE_MARKERS));
    QApplication::setActiveWindow(&page);
    page.GetList().setFocus();
    Settle();
    QTest::keyPress(&page.GetList(), Qt::Key_Control);
    Save(page, out, prefix + QStringLiteral("page-capturing"));
    QTest::keyRelease(&page.GetList(), Qt::Key_Control);

    CProfileNameDialog names;
    names.CreateModeless();
    names.show();
    names.GetNameEdit().SetWindowText(QStringLiteral("Travel"));
    Save(names, out, prefix + QStringLiteral("profile-name"));
    return 0;
}
