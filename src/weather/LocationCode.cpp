#include "LocationCode.h"

#include "TextFiles.h"

#include <QFile>

#include <algorithm>

namespace {

// A location code is a few characters; reading more of a damaged file gains nothing.
constexpr qint64 MaxFirstLineBytes = 4096;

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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return DefaultCode;
    QByteArray bytes = file.read(MaxFirstLineBytes);
    const auto lineEnd =
        std::find_if(bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n'; });
    bytes.truncate(lineEnd - bytes.begin());
    return fromFirstLine(QString::fromLocal8Bit(bytes));
}

bool LocationCode::write(const QString& path, const QString& code)
{
    return TextFiles::tryReplaceFile(path, code.toLocal8Bit() + "\r\n");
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
