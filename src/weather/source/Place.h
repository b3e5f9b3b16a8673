#pragma once

#include "weather/source/ZipTable.h"

#include <QString>

// A place the built-in source forecasts for: a ZIP code's from the shipped table, or what the
// geocoder found for a place name or a postal code.
struct Place {
    // The longest place text that is looked up (after trimming); longer text names no place.
    static constexpr int MaxTextLength = 80;

    QString name;
    // What follows the name in titles: the state for a US place ("NY"), the country code for any
    // other ("DE"); empty when the geocoder named neither.
    QString region;
    double latitude = 0;
    double longitude = 0;
    // The place's IANA time zone; empty: the forecast API finds it from the coordinates.
    QString timeZone;

    Place() = default;
    Place(QString placeName, QString placeRegion, double lat, double lon, QString zone = {})
        : name(std::move(placeName))
        , region(std::move(placeRegion))
        , latitude(lat)
        , longitude(lon)
        , timeZone(std::move(zone))
    {
    }
    // Every ZIP code's place is a place: its city and state.
    Place(const ZipPlace& zip)
        : Place(zip.city, zip.state, zip.latitude, zip.longitude)
    {
    }

    // "New York, NY", "Berlin, DE": the place as titles name it.
    QString displayName() const
    {
        return region.isEmpty() ? name : name + QLatin1StringView(", ") + region;
    }

    bool operator==(const Place&) const = default;
};
