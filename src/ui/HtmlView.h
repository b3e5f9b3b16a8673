#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>

// What the reader asks of an embedded HTML view: go to a page, and set the text size.
// Addresses are "about:blank" or the path of a page file written beforehand.
class HtmlView {
public:
    static constexpr int SmallestTextSize = 0;
    static constexpr int MediumTextSize = 2;
    static constexpr int LargestTextSize = 4;

    virtual ~HtmlView() = default;

    // Returns at once; the view shows the page on its own afterwards.
    virtual void navigate(const QString& address) = 0;
    // The page file at `address` was just rewritten with `page` (in the local 8-bit encoding,
    // as page files are written): shows it. A view that shows that file already may put the new
    // document in place of the one shown instead of loading the file again.
    virtual void showRewritten(const QString& address, const QByteArray& page)
    {
        Q_UNUSED(page);
        navigate(address);
    }
    // Levels 0 (smallest) to 4 (largest), 2 being 100 %. Throws OperationFailed outside that range.
    virtual void setTextSize(int level) = 0;
    virtual int textSize() const = 0;
    virtual QString address() const = 0;
    virtual QWidget* widget() = 0;

    static double zoomFactorForLevel(int level);
};

// A view that keeps the address it was sent to and nothing more: enough for a view that is never
// on screen, and for tests, which read what was shown from it.
class AddressOnlyHtmlView : public QWidget, public HtmlView {
public:
    using QWidget::QWidget;

    void navigate(const QString& address) override;
    void setTextSize(int level) override;
    int textSize() const override { return m_level; }
    QString address() const override { return m_address; }
    QWidget* widget() override { return this; }

    // Every address navigated to, oldest first.
    const QStringList& history() const { return m_history; }

private:
    QString m_address;
    QStringList m_history;
    int m_level = MediumTextSize;
};
