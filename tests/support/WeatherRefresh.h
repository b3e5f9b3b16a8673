#pragma once

#include "weather/WeatherModel.h"

#include <QSignalSpy>

// Refreshes the weather and waits for the refresh to end; false when it did not.
inline bool refreshAndWait(WeatherModel& weather)
{
    QSignalSpy refreshed(&weather, &WeatherModel::refreshed);
    weather.refreshWeather();
    return refreshed.wait(20000);
}
