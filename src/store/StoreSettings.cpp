/*
 * Reads the store's keep limits from the program's INI settings file. Each goes through
 * wholeNumber, so anything unusable keeps the struct's default.
 */
#include "store/StoreSettings.h"

#include "core/DataRoot.h"

#include <QSettings>

namespace {

int wholeNumber(const QSettings& settings, const QString& key, int fallback)
{
    bool ok = false;
    const int value = settings.value(key).toString().trimmed().toInt(&ok);
    // Surrounding spaces are trimmed, so " 30 " gives 30. A missing key, "abc" or "-5" give the
    // fallback, and so does 0 only if it fails to parse.
    return ok && value >= 0 ? value : fallback;
}

} // namespace

StoreSettings StoreSettings::read(const DataRoot& root)
{
    const QSettings settings(root.settingsFile(), QSettings::IniFormat);
    StoreSettings s;
    s.keepItems = wholeNumber(settings, QStringLiteral("store/keep-items"), s.keepItems);
    s.keepDays = wholeNumber(settings, QStringLiteral("store/keep-days"), s.keepDays);
    return s;
}
