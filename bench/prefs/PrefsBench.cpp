// Times the preferences window from nothing to its first paint on screen with every page made
// (goal under 150 ms), and SaveConfig of a file holding 50 hot-key profiles (goal under 20 ms).
// Usage: prefs_bench [repetitions]
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "prefs/CommonPreferencesDialog.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

template <typename Step>
void Report(const char* what, int repetitions, Step step)
{
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i)
        times.push_back(step());
    // The first run is the user's first show in a session: nothing drawn or laid out before.
    const double first = times.front();
    std::sort(times.begin(), times.end());
    std::printf("  %-52s first %8.3f ms, median %8.3f ms  (min %.3f, max %.3f)\n", what, first, times[times.size() / 2],
                times.front(), times.back());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());

    std::printf("preferences window (%d runs)\n", repetitions);
    Report("construct, create every page, show, first paint", repetitions, [] {
        QImage target(CCommonPreferencesDialog::kWidth, CCommonPreferencesDialog::kHeight, QImage::Format_RGB32);
        const auto start = Clock::now();
        CPreferencesDialog prefs(nullptr);
        prefs.CreateModeless();
        prefs.show();
        QPainter p(&target);
        prefs.render(&p);
        const double ms = Ms(Clock::now() - start);
        prefs.hide();
        return ms;
    });

    CPreferencesDialog prefs(nullptr);
    prefs.CreateModeless();
    prefs.m_strFileName = QStringLiteral("config.xml");
    CHotKeyProfiles& hk = *prefs.GetHotKeyPage();
    for (int i = 0; i < 50; ++i) {
        std::vector<tagHOTKEYITEM> items = hk.m_vecDefaultItems;
        items[size_t(i) % items.size()].wVirtualKeyCode = WORD(0x70 + i % 12);
        hk.m_mapProfiles[QStringLiteral("Profile %1").arg(i)] = items;
    }
    hk.SelectProfile(QStringLiteral("Profile 7"));
    prefs.SaveConfig(prefs.m_strFileName);  // the file exists, as at every later close
    Report("SaveConfig, 50 profiles, existing file", repetitions, [&prefs] {
        const auto start = Clock::now();
        prefs.SaveConfig(prefs.m_strFileName);
        return Ms(Clock::now() - start);
    });
    return 0;
}
