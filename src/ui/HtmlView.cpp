/*
 * Maps text size levels to zoom factors; level 3, for example, gives 1.25. The address-only view
 * records each navigation as its address and in its history.
 */
#include "ui/HtmlView.h"

#include "core/Failure.h"

#include <array>

double HtmlView::zoomFactorForLevel(int level)
{
    // Smallest, smaller, medium, larger, largest.
    static constexpr std::array<double, 5> factors{0.75, 0.875, 1.0, 1.25, 1.5};
    if (level < SmallestTextSize || level > LargestTextSize)
        throw OperationFailed(QStringLiteral("text size level %1 is out of range").arg(level));
    return factors[size_t(level)];
}

void AddressOnlyHtmlView::navigate(const QString& address)
{
    m_address = address;
    m_history.append(address);
}

void AddressOnlyHtmlView::setTextSize(int level)
{
    // Called only for its throw, so an out-of-range level leaves m_level as it was.
    zoomFactorForLevel(level); // range check
    m_level = level;
}
