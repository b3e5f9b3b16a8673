#pragma once

#include "core/DataRoot.h"

#include <QObject>
#include <QString>

#include <functional>

class ArticleJob;
class ArticleReader;
class FeedReader;
class HtmlView;
class ItemStore;
class QAction;
class QListWidget;

// The controls the whole article is shown with.
struct WholeArticleControls {
    QListWidget* headlineList = nullptr;
    HtmlView* itemView = nullptr;
};

// The whole article of the item shown, in the item view and in the item page's layout: W (or
// "Show whole article" in the headline menu) shows it in place of the feed's text, and W again
// goes back to the feed's text. A saved feed whose switch is on ("Always show the whole
// article") shows it as soon as one of its items is shown. An article kept in the store shows at
// once, also offline; any other is fetched, the view saying so meanwhile, and kept for the next
// time. Showing anything else calls a fetch off: its result never shows.
class WholeArticleView : public QObject {
    Q_OBJECT
public:
    // `articles` gives the article reader, made when the first article is fetched.
    WholeArticleView(WholeArticleControls controls, const DataRoot& root, FeedReader& reader,
                     std::function<ArticleReader&()> articles, QObject* parent = nullptr);
    ~WholeArticleView() override;

    // Where articles are kept, and the feeds' switches; none: articles are fetched each time
    // and no feed shows them by itself.
    void setItemStore(ItemStore* store) { m_store = store; }

    // W: shows the whole article of the item shown, or the feed's text again.
    QAction* toggleAction() const { return m_toggle; }
    void toggle();
    // Shows the whole article of the item shown (nothing when none is shown).
    void showWhole();
    // Shows the feed's own text of the item shown again.
    void showFeedText();
    // The item shown has just been put in the view: its feed's switch decides whether its
    // whole article follows.
    void itemShown();
    // Calls off a fetch under way; what the view shows stays.
    void cancel();

    // Whether the view shows the whole-article side of the item: the article, the line that
    // says it is being fetched, or why there is none.
    bool showsWhole() const { return m_whole; }
    bool isFetching() const { return m_job != nullptr; }

Q_SIGNALS:
    // The article (or why there is none) of the item shown went into the view.
    void articleShown();

private:
    void fetched();
    void writeAndShow(const QByteArray& page);
    // The key and store address of the item shown; empty when it is not a saved feed's.
    bool shownItemIsStored() const;

    WholeArticleControls m_ui;
    DataRoot m_root;
    FeedReader& m_reader;
    std::function<ArticleReader&()> m_articles;
    ItemStore* m_store = nullptr;
    QAction* m_toggle = nullptr;
    ArticleJob* m_job = nullptr;
    // The item the fetch under way is for, in the store.
    QString m_jobAddress;
    QString m_jobKey;
    bool m_jobStored = false;
    bool m_whole = false;
};
