/*
 * Defines the categories Logging.h declares, each under its tarnel name, with warnings as the
 * least severe messages shown unless logging rules say otherwise.
 */
#include "core/Logging.h"

Q_LOGGING_CATEGORY(lcFetch, "tarnel.fetch", QtWarningMsg)
Q_LOGGING_CATEGORY(lcReader, "tarnel.reader", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLibrary, "tarnel.library", QtWarningMsg)
Q_LOGGING_CATEGORY(lcRefresh, "tarnel.refresh", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWeather, "tarnel.weather", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWeb, "tarnel.web", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApp, "tarnel.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcStore, "tarnel.store", QtWarningMsg)
