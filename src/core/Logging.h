#pragma once

#include <QLoggingCategory>

// One category per part of the program. Only warnings show by default, and nothing here logs
// a warning: QT_LOGGING_RULES="tarnel.*.info=true" shows the skipped steps and failed fetches,
// "tarnel.weather.info=true" those of one part.
Q_DECLARE_LOGGING_CATEGORY(lcFetch)   // tarnel.fetch: documents fetched and read
Q_DECLARE_LOGGING_CATEGORY(lcReader)  // tarnel.reader
Q_DECLARE_LOGGING_CATEGORY(lcLibrary) // tarnel.library
Q_DECLARE_LOGGING_CATEGORY(lcRefresh) // tarnel.refresh: saved feeds refreshed, notices
Q_DECLARE_LOGGING_CATEGORY(lcWeather) // tarnel.weather
Q_DECLARE_LOGGING_CATEGORY(lcWeb)     // tarnel.web
Q_DECLARE_LOGGING_CATEGORY(lcApp)     // tarnel.app: start-up, shutdown, the toolbar
Q_DECLARE_LOGGING_CATEGORY(lcStore)   // tarnel.store: the item store
