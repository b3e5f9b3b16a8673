#pragma once

#include "reader/FeedReader.h"

#include <QObject>

class AddressOpener;
class BusyPointer;
class HtmlView;
class ListSelection;
class QAbstractButton;
class QAction;
class QLineEdit;
class QListWidget;
class QMenu;
class WholeArticleView;

// The controls the feed reader drives; the main window lays them out.
struct FeedReaderControls {
    QLineEdit* addressBox = nullptr;
    QAbstractButton* loadButton = nullptr;
    QListWidget* headlineList = nullptr;
    HtmlView* itemView = nullptr;
    // Where "Open link in browser" sends an item's link; none: the command is not offered.
    AddressOpener* opener = nullptr;
};

// The address box, the load button, the headline list and the item view: loads the feed typed
// into the box and shows the item of the selected headline. The headlines of a saved feed show
// which items are unread (in bold); the list's menu and keys mark them (M toggles the selected
// item, Ctrl+R marks the feed read), open an item's link in the browser and copy it.
class FeedReaderView : public QObject {
    Q_OBJECT
public:
    // What the empty address box shows, in grey; it is never the box's text.
    static constexpr QStringView Hint = u"Type or paste RSS feed address here";

    FeedReaderView(FeedReaderControls controls, FeedReader& reader, QObject* parent = nullptr);

    using PageWhileLoading = FeedReader::PageWhileLoading;

    // Puts address into the address box and starts loading it (see FeedReader::loadFeed).
    quint64 loadFeed(const QString& address, PageWhileLoading page = PageWhileLoading::Blank);
    // The same, and once that load has listed its headlines, selects the first and shows its
    // item. A newer load overtakes it, and then nothing is selected.
    void openFeed(const QString& address, PageWhileLoading page = PageWhileLoading::Blank);
    // The same for a saved feed (see FeedReader::loadSavedFeed): its first stored headline is
    // selected as soon as the stored items are listed, or else once the fetch has listed some.
    void openSavedFeed(const QString& address, PageWhileLoading page = PageWhileLoading::Blank);
    // The headline list's context menu for entry `row` (none: the selected one), made anew
    // each time; the caller shows it, or triggers its actions. Its actions act on that item
    // when triggered, wherever a newer listing has put it.
    QMenu* headlineMenu(int row);
    // Loads the last address loaded once more (also one whose load failed or was called off),
    // keeping the page on screen meanwhile; the headline that was chosen is chosen again when
    // the feed still has it. A saved feed is loaded again as a saved one. Nothing happens
    // before the first load.
    void reload();
    // Calls off the load under way, if any; says whether there was one.
    bool cancelLoad();
    // Puts the keyboard focus in the address box with all of its text selected.
    void focusAddressBox();
    // Shows the item of the selected headline. Throws OperationFailed when its page cannot be
    // written; the view then stays as it was.
    void showSelectedItem();
    // Selects entry i of the headline list and shows its item, as a click would. Nothing
    // happens when there is no such entry.
    void selectHeadline(int index);
    // Text size 0 for the run; a view that refuses it stays as it was.
    void applyStartupZoom();
    // What shows the whole article of the item shown: it hears of each item shown, and the
    // headline menu offers it.
    void setWholeArticle(WholeArticleView* view) { m_wholeArticle = view; }

    // What the address box holds.
    QString address() const;
    // The address of the last load started: what reload() loads again.
    const QString& shownAddress() const { return m_shownAddress; }
    FeedReader& reader() { return m_reader; }

Q_SIGNALS:
    // Enter in the address box or the load button starts loading address.
    void addressBoxLoadStarted(const QString& address);
    // A load started by Enter in the address box or by the load button has ended, overtaken by
    // none, and read a feed: time to ask whether to save the feed at address, the one that load
    // read (a web page's feed, where the page named one), whatever the box holds by now. title
    // is the feed's own name, if it gives one.
    void saveQuestionDue(const QString& address, const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadFromAddressBox();
    void colourAddressText();
    void showHeadlines();
    void fillHeadlineList();
    // A newer listing of the same feed: the selected item stays selected, and the item at the
    // top of the list stays at the top.
    void relistInPlace();
    void showReadState();
    void loadEnded(quint64 load);
    void selectFirstHeadline();
    // The row of the item with this key in the reader's listing, or -1.
    int rowOfKey(const QString& key) const;
    void toggleRead(const QString& key);

    FeedReaderControls m_ui;
    FeedReader& m_reader;
    ListSelection* m_headlineSelection = nullptr;
    // The headline list's viewport, kept: the filter hears it also while the list goes.
    QObject* m_headlineViewport = nullptr;
    // The keys of the items the list shows, row by row.
    QStringList m_listedKeys;
    QAction* m_toggleReadKey = nullptr;
    QAction* m_markAllReadKey = nullptr;
    BusyPointer* m_busyPointer = nullptr;
    WholeArticleView* m_wholeArticle = nullptr;
    // The loads that, once ended, ask the save question or select their first headline.
    quint64 m_askingLoad = 0;
    quint64 m_openingLoad = 0;
    // The address of the last load started (a web page's feed, once the page named it): what F5
    // loads again, whatever has been typed since.
    QString m_shownAddress;
    // The load that reloads the feed shown, and the headline it chooses again.
    quint64 m_reloadingLoad = 0;
    QString m_reloadedHeadline;
    // A click gave the box the focus: its release selects the whole text, as a browser's does,
    // unless the click made a selection of its own.
    bool m_selectOnRelease = false;
};
