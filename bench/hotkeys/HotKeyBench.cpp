// Times one key press through the window's hot-key translation with many profiles in the
// preference file: the key of the last item of the current profile (the longest walk, and the
// command sent to the owner), and a key that no item holds.
// Usage: hotkey_bench [profiles] [presses]
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "prefs/CommonPreferencesDialog.h"

namespace {

using Clock = std::chrono::steady_clock;

class Owner : public CWnd {
public:
    long commands = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_HOTKEY_COMMAND) {
            ++commands;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Profiles named "P00".."Pnn", each giving every action a key of its own; the last is current.
QByteArray PreferenceFile(const std::vector<tagHOTKEYITEM>& defaults, int profiles)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<preferences><options type=\"ALL_HOTKEYS\" cur_profile=\"P" +
                     QByteArray::number(profiles - 1) + "\">";
    for (int p = 0; p < profiles; ++p) {
        xml += "<profile name=\"P" + QByteArray::number(p) + "\">";
        for (size_t i = 0; i < defaults.size(); ++i)
            xml += "<action name=\"" + QByteArray::number(defaults[i].wCommand) + "\" wVirtualKeyCode=\"" +
                   QByteArray::number(int('A' + (i + static_cast<size_t>(p)) % 26)) + "\" wModifier=\"" +
                   QByteArray::number(int(i / 26) * 2) + "\"/>";
        xml += "</profile>";
    }
    return xml + "</options></preferences>\n";
}

MSG KeyDown(WORD vk)
{
    MSG msg;
    msg.message = WM_KEYDOWN;
    msg.wParam = vk;
    msg.lParam = 1;
    return msg;
}

void Report(const char* what, int presses, int repetitions, const std::function<void()>& press)
{
    std::vector<double> perPress;
    for (int r = 0; r < repetitions; ++r) {
        const auto start = Clock::now();
        for (int i = 0; i < presses; ++i)
            press();
        perPress.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / presses);
    }
    std::sort(perPress.begin(), perPress.end());
    std::printf("  %-48s median %8.3f us per press  (min %.3f, max %.3f)\n", what, perPress[perPress.size() / 2],
                perPress.front(), perPress.back());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int profiles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int presses = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.xml"));
    Owner owner;
    CPreferencesDialog preferences(&owner);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(PreferenceFile(preferences.GetHotKeyPage()->m_vecDefaultItems, profiles));
    }
    preferences.LoadFromFile(path);
    const CHotKeyProfiles& keys = *preferences.GetHotKeyPage();
    std::printf("hot-key translation: %zu profiles loaded, current \"%s\" of %zu items\n", keys.m_mapProfiles.size(),
                qPrintable(keys.GetCurrentProfileName()), keys.m_vecItems.size());
    const tagHOTKEYITEM& last = keys.m_vecItems.back();
    MSG found = KeyDown(last.wVirtualKeyCode);
    // The live Ctrl state is never down here, so the last item must be one without Ctrl.
    for (auto it = keys.m_vecItems.rbegin(); it != keys.m_vecItems.rend(); ++it)
        if (it->wModifier == 0) {
            found = KeyDown(it->wVirtualKeyCode);
            break;
        }
    MSG missing = KeyDown(VK_F1 + 11);
    Report("key of a late item (command sent to the owner)", presses, 7, [&] { preferences.TranslateHotKey(&owner, &found); });
    Report("key that no item holds", presses, 7, [&] { preferences.TranslateHotKey(&owner, &missing); });
    std::printf("  commands received: %ld\n", owner.commands);
    return owner.commands > 0 ? 0 : 1;
}
