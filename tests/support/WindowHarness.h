#pragma once

#include "app/MainWindow.h"
#include "core/DocumentLoader.h"
#include "support/LoopbackHttpServer.h"
#include "support/RecordingNotifier.h"
#include "support/RecordingSeams.h"
#include "support/TestSupport.h"
#include "ui/HtmlView.h"

#include <QListWidget>

#include <chrono>
#include <memory>

// The real main window on the offscreen platform, in a data root of its own, with a loopback
// server, scripted message boxes, a recording address opener and a news view that keeps only
// the address it was sent to.
class WindowHarness {
public:
    WindowHarness();
    ~WindowHarness();

    // Writes the program's settings file: a weather service, or (when empty) the forecast and
    // geocoding API the built-in source asks, in Fahrenheit. By default the built-in source asks
    // the loopback server.
    void setWeatherSettings(const QString& service, const QString& forecastApi);

    // Creates the window, which runs start-up, and waits for what start-up fetches: the
    // weather and the first saved feed.
    MainWindow& start();
    // Creates the window and returns at once, the fetches of start-up under way.
    MainWindow& create();
    // Waits for the weather refresh under way, if one is.
    void waitForWeather();
    // Waits for the feed load under way, if one is.
    void waitForFeed();
    // Creates, shows and activates the window, for tests that need the keyboard focus.
    MainWindow& startShown();
    MainWindow& window() { return *m_window; }
    const MainWindow::Controls& ui() const { return m_window->controls(); }

    AddressOnlyHtmlView& news() const;
    QStringList headlines() const;
    static QStringList entries(const QListWidget* list);

    // Types an address into the address bar and presses Enter, as a user would, and waits for
    // the load.
    void enterAddress(const QString& address);
    // Clicks entry `row` of a list, as a user would, and waits for a load that starts.
    void clickEntry(QListWidget* list, int row);

    TestRoot root;
    LoopbackHttpServer server;
    DocumentLoader loader{DocumentLoader::Limits{.timeout = std::chrono::milliseconds(2000)}};
    RecordingMessageBoxes messages;
    RecordingAddressOpener opener;
    RecordingNotifier notifier;
    // Saved feeds refresh by themselves only in the tests of refreshing, so that the others
    // count the requests they make themselves.
    bool refreshInBackground = false;

private:
    std::unique_ptr<MainWindow> m_window;
};

// The captions of a window that do not fit: every label and button whose text, in the font it
// is shown with, is wider than its control (or, wrapped, taller), or runs into a control beside
// it. One line each, empty when all fit.
QStringList captionsThatDoNotFit(const QWidget* window);
