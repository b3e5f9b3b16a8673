/*
 * Gives the splitter handles that paint nothing, so the gap between the panes stays blank.
 */
#include "ui/PlainSplitter.h"

namespace {

class PlainHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

QSplitterHandle* PlainSplitter::createHandle()
{
    return new PlainHandle(orientation(), this);
}
