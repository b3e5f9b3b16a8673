#pragma once

#include "refresh/Notifier.h"

#include <QList>

// A notifier that keeps what it was asked to show, and is clicked by the test.
class RecordingNotifier : public Notifier {
public:
    using Notifier::Notifier;

    void show(const Notice& notice) override { shown.append(notice); }
    void click(const QString& address) { Q_EMIT activated(address); }

    QList<Notice> shown;
};
