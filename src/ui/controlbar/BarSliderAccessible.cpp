#include "ui/controlbar/BarSliderAccessible.h"

#include "ui/controlbar/BarSlider.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QAccessibleInterface *makeInterface(const QString &className, QObject *object)
{
    if (className == QLatin1StringView(BarSlider::staticMetaObject.className()))
        return new BarSliderAccessible(static_cast<BarSlider *>(object));
    return nullptr;
}

} // namespace

BarSliderAccessible::BarSliderAccessible(BarSlider *slider)
    : QAccessibleWidget(slider, QAccessible::Slider)
{}

void BarSliderAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        return true;
    }();
    Q_UNUSED(installed)
}

BarSlider *BarSliderAccessible::slider() const
{
    return static_cast<BarSlider *>(widget());
}

void *BarSliderAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QVariant BarSliderAccessible::currentValue() const
{
    return slider()->value();
}

void BarSliderAccessible::setCurrentValue(const QVariant &value)
{
    // A value that is no finite number asks for nothing; any other is rounded, and the slider
    // keeps it within its range.
    bool ok = false;
    const double wanted = value.toDouble(&ok);
    if (!ok || !std::isfinite(wanted))
        return;
    const double limit = std::numeric_limits<int>::max();
    slider()->requestValue(int(std::clamp(std::round(wanted), -limit, limit)));
}

QVariant BarSliderAccessible::maximumValue() const
{
    return slider()->maximum();
}

QVariant BarSliderAccessible::minimumValue() const
{
    return 0;
}

// Qt's bridge steps by this for the Increase and Decrease actions, as the arrow keys step.
QVariant BarSliderAccessible::minimumStepSize() const
{
    return slider()->step();
}
