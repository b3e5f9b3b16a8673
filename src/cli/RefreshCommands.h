#pragma once

#include <QCommandLineOption>

class DataRoot;
class QCommandLineParser;

// Refreshing the saved feeds into the item store from the command line, as the window does in
// the background, and how each feed's refreshes stand.
class RefreshCommands {
public:
    // Adds the commands' options to options.
    explicit RefreshCommands(QCommandLineParser& options);

    bool requested() const;
    int run(const DataRoot& root) const;

private:
    int refresh(const DataRoot& root) const;
    int status(const DataRoot& root) const;

    const QCommandLineParser& m_options;
    QCommandLineOption m_refresh;
    QCommandLineOption m_status;
};
