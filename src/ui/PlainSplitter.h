#pragma once

#include <QSplitter>

// A splitter whose handle draws nothing of its own: the gap between the panes is the handle,
// and the pointer over it shows that it moves. The window looks as it was drawn, before there
// was a line to move.
class PlainSplitter : public QSplitter {
    Q_OBJECT
public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle* createHandle() override;
};
