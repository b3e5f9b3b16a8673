#include "weather/LocationCode.h"

#include "core/TextFiles.h"
#include "weather/source/Place.h"

#include <algorithm>

QString LocationCode::fromFirstLine(const QString& line)
{
    const QString code = line.trimmed();
    if (code.isEmpty())
        return DefaultCode;
    // Older files held the code as a number (" 10001 "); zero was their way of saying "unset".
    if (std::all_of(code.begin(), code.end(), [](QChar c) { return c == u'0'; }))
        return DefaultCode;
    return code;
}

QString LocationCode::read(const QString& path)
{
    // A lone CR ends the line too: the code is what comes before any line end.
    const Result<QString> line = TextFiles::readFirstLine(path);
    return fromFirstLine(line ? line->section(u'\r', 0, 0) : QString());
}

Result<void> LocationCode::write(const QString& path, const QString& code)
{
    return TextFiles::replaceFile(path, code.toLocal8Bit() + "\r\n");
}

std::optional<QString> LocationCode::acceptedText(QStringView boxText)
{
    const QStringView text = boxText.trimmed();
    if (text.isEmpty() || text.size() > Place::MaxTextLength)
        return std::nullopt;
    return text.toString();
}
