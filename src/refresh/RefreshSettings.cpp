/*
 * Reads the refresh settings from the data root's INI settings file. Only the interval goes on to
 * the scheduler; the notice switch stays here for the caller.
 */
#include "refresh/RefreshSettings.h"

#include "core/DataRoot.h"

#include <QSettings>

RefreshSettings RefreshSettings::read(const DataRoot& root)
{
    const QSettings file(root.settingsFile(), QSettings::IniFormat);
    RefreshSettings settings;
    settings.interval =
        RefreshScheduler::intervalFromSetting(file.value(QStringLiteral("refresh/interval")).toString());
    const QString notify = file.value(QStringLiteral("notify/new-items")).toString().trimmed();
    // Only the word false, in any case, turns notices off. A missing key reads as an empty text
    // and leaves them on.
    settings.notifyNewItems = notify.compare(QLatin1StringView("false"), Qt::CaseInsensitive) != 0;
    return settings;
}

RefreshScheduler::Settings RefreshSettings::schedule() const
{
    RefreshScheduler::Settings s;
    s.interval = interval;
    return s;
}
