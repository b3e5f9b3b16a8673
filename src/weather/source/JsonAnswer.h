#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Thrown while an Open-Meteo answer is read, to leave its checks at the first problem; the
// reader catches it and says `why`.
struct BadAnswer {
    QString why;
};

// The top object of an Open-Meteo answer. Throws BadAnswer when the answer is no JSON object,
// or is the API's own error object.
inline QJsonObject jsonAnswerRoot(const QByteArray& answer)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError)
        throw BadAnswer{QStringLiteral("not JSON: %1").arg(error.errorString())};
    if (!document.isObject())
        throw BadAnswer{QStringLiteral("not a JSON object")};
    QJsonObject root = document.object();
    if (root.value(QLatin1StringView("error")).toBool())
        throw BadAnswer{QStringLiteral("the service answered with an error: %1")
                            .arg(root.value(QLatin1StringView("reason")).toString())};
    return root;
}
