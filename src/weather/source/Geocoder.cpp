#include "weather/source/Geocoder.h"

#include "weather/source/ApiAddress.h"
#include "weather/source/JsonAnswer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <array>
#include <cmath>

namespace {

struct State {
    const char* name;
    const char* code;
};

// Titles name a US place by its state's two letters, as the ZIP table does, while the geocoder
// gives the state's name.
constexpr std::array<State, 52> States{{
    {"Alabama", "AL"},
    {"Alaska", "AK"},
    {"Arizona", "AZ"},
    {"Arkansas", "AR"},
    {"California", "CA"},
    {"Colorado", "CO"},
    {"Connecticut", "CT"},
    {"Delaware", "DE"},
    {"District of Columbia", "DC"},
    {"Florida", "FL"},
    {"Georgia", "GA"},
    {"Hawaii", "HI"},
    {"Idaho", "ID"},
    {"Illinois", "IL"},
    {"Indiana", "IN"},
    {"Iowa", "IA"},
    {"Kansas", "KS"},
    {"Kentucky", "KY"},
    {"Louisiana", "LA"},
    {"Maine", "ME"},
    {"Maryland", "MD"},
    {"Massachusetts", "MA"},
    {"Michigan", "MI"},
    {"Minnesota", "MN"},
    {"Mississippi", "MS"},
    {"Missouri", "MO"},
    {"Montana", "MT"},
    {"Nebraska", "NE"},
    {"Nevada", "NV"},
    {"New Hampshire", "NH"},
    {"New Jersey", "NJ"},
    {"New Mexico", "NM"},
    {"New York", "NY"},
    {"North Carolina", "NC"},
    {"North Dakota", "ND"},
    {"Ohio", "OH"},
    {"Oklahoma", "OK"},
    {"Oregon", "OR"},
    {"Pennsylvania", "PA"},
    {"Rhode Island", "RI"},
    {"South Carolina", "SC"},
    {"South Dakota", "SD"},
    {"Tennessee", "TN"},
    {"Texas", "TX"},
    {"Utah", "UT"},
    {"Vermont", "VT"},
    {"Virginia", "VA"},
    {"Washington", "WA"},
    {"West Virginia", "WV"},
    {"Wisconsin", "WI"},
    {"Wyoming", "WY"},
    // The capital's English name in GeoNames' alternate names.
    {"Washington, D.C.", "DC"},
}};

// A member that must be there, of the type asked for.
QJsonValue required(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        throw BadAnswer{QStringLiteral("no results[0].%1").arg(key)};
    return value;
}

QString requiredText(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = required(object, key);
    if (!value.isString() || value.toString().trimmed().isEmpty())
        throw BadAnswer{QStringLiteral("results[0].%1 is not a text").arg(key)};
    return value.toString().trimmed();
}

double requiredDegrees(const QJsonObject& object, QLatin1StringView key, double limit)
{
    const QJsonValue value = required(object, key);
    if (!value.isDouble() || !(std::abs(value.toDouble()) <= limit))
        throw BadAnswer{QStringLiteral("results[0].%1 is not a coordinate").arg(key)};
    return value.toDouble();
}

// A member that may be missing: the API leaves out empty texts.
QString optionalText(const QJsonObject& object, QLatin1StringView key)
{
    return object.value(key).toString().trimmed();
}

std::optional<Place> readPlace(const QByteArray& answer)
{
    const QJsonObject root = jsonAnswerRoot(answer);
    // Nothing found: the API leaves the list out.
    const QJsonValue results = root.value(QLatin1StringView("results"));
    if (results.isUndefined() || results.isNull())
        return std::nullopt;
    if (!results.isArray())
        throw BadAnswer{QStringLiteral("results is not a list")};
    const QJsonArray list = results.toArray();
    if (list.isEmpty())
        return std::nullopt;
    if (!list.first().isObject())
        throw BadAnswer{QStringLiteral("results[0] is not an object")};
    const QJsonObject first = list.first().toObject();

    Place place(requiredText(first, QLatin1StringView("name")), {},
                requiredDegrees(first, QLatin1StringView("latitude"), 90),
                requiredDegrees(first, QLatin1StringView("longitude"), 180),
                optionalText(first, QLatin1StringView("timezone")));
    place.region = optionalText(first, QLatin1StringView("country_code")).toUpper();
    if (place.region == QLatin1StringView("US")) {
        const QString state = Geocoder::stateCode(optionalText(first, QLatin1StringView("admin1")));
        if (!state.isEmpty())
            place.region = state;
    }
    return place;
}

} // namespace

QUrl Geocoder::searchUrl(QStringView text, const QString& apiBase)
{
    QUrl url = apiAddress(apiBase, DefaultApiBase, QLatin1StringView("/v1/search"));
    // Encoded by hand: every character but letters, digits and "-._~", so that an ampersand or a
    // plus sign in the text stays part of the name rather than splitting it or becoming a space.
    url.setQuery(QLatin1StringView("name=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(text.trimmed().toString())) +
                 QLatin1StringView("&count=1&language=en"));
    return url;
}

Result<std::optional<Place>> Geocoder::readAnswer(const QByteArray& answer)
{
    try {
        return readPlace(answer);
    } catch (const BadAnswer& bad) {
        return failed(bad.why);
    }
}

QString Geocoder::stateCode(QStringView admin1)
{
    for (const State& state : States) {
        if (admin1.compare(QLatin1StringView(state.name), Qt::CaseInsensitive) == 0)
            return QLatin1StringView(state.code);
    }
    return {};
}
