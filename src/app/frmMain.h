#pragma once

#include "AppContext.h"

#include <QWidget>

#include <functional>
#include <memory>

class AboutWindow;
class ClickableLabel;
class FeedLibrary;
class FeedReader;
class WeatherPanel;
class WeatherPanelView;
class WeatherSource;
class WebSearch;
class HtmlView;
class QAbstractButton;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class QToolBar;

// The main window: the layout of every control, start-up when it is created and shutdown when
// it closes. The parts of the reader each drive their own controls.
class frmMain : public QWidget {
    Q_OBJECT
public:
    // Every control, by the name the rest of the program and the tests know it by.
    struct Controls {
        QToolBar* ToolBar1 = nullptr;
        QLineEdit* cboaddress = nullptr;
        QPushButton* Command1 = nullptr;
        QLabel* lblSubscribed = nullptr;
        QLabel* lblHeadlines = nullptr;
        QListWidget* fileFeeds = nullptr;
        QListWidget* lstHeadlines = nullptr;
        HtmlView* webFeeds = nullptr;
        QGroupBox* Frame1 = nullptr;
        QGroupBox* Frame11 = nullptr;
        QLabel* labelweather1 = nullptr;
        QLabel* Label7 = nullptr;
        QLabel* LabelCurrent = nullptr;
        QWidget* Picture5 = nullptr;
        ClickableLabel* Image1 = nullptr;
        QLineEdit* txtZip = nullptr;
        QLabel* labelweather2 = nullptr;
        QLabel* label = nullptr;
        QLineEdit* search_string = nullptr;
        QPushButton* cmdGoogle = nullptr;
        // Never on screen.
        QListWidget* lstHeadlinesweather = nullptr;
        HtmlView* wb = nullptr;
        QTimer* Timer1 = nullptr;
        QTimer* Timer2 = nullptr;
    };

    static constexpr QStringView FirstCaption = u"Tarnel RSS";

    // Creating the window runs start-up; it is shown afterwards by the caller.
    explicit frmMain(AppContext context);
    ~frmMain() override;

    const Controls& controls() const { return ui; }
    FeedReader& reader() { return *m_reader; }
    FeedLibrary& library() { return *m_library; }
    AboutWindow& about() { return *m_about; }
    WeatherPanel& weather() { return *m_weather; }
    WeatherPanelView& weatherView() { return *m_weatherView; }
    QAction* toolbarAction(const QString& key) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createToolbar();
    void setTabOrder();
    void startUp();
    void ToolBar1_ButtonClick(const QString& key);
    void shutDown();

    AppContext m_context;
    Controls ui;
    FeedReader* m_reader = nullptr;
    FeedLibrary* m_library = nullptr;
    WebSearch* m_search = nullptr;
    std::unique_ptr<AboutWindow> m_about;
    std::unique_ptr<WeatherSource> m_weatherSource;
    std::unique_ptr<WeatherPanel> m_weather;
    WeatherPanelView* m_weatherView = nullptr;
    bool m_shutDown = false;
};
