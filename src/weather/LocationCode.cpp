#include "weather/LocationCode.h"

#include "core/TextFiles.h"

#include <algorithm>

namespace {

bool allAsciiDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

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

bool LocationCode::isZipCode(QStringView text)
{
    return !text.isEmpty() && allAsciiDigits(text);
}

LocationCode::KeyAction LocationCode::keyAction(QStringView boxText, int key)
{
    if (!isZipCode(boxText))
        return KeyAction::EmptyThenType;
    return key == EnterKey ? KeyAction::Accept : KeyAction::Type;
}
