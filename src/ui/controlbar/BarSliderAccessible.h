#pragma once

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

class BarSlider;

// A slider of the control bar as assistive technology sees it: a slider role with its name, and
// a value from 0 to the slider's maximum that can be read and set.
class BarSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit BarSliderAccessible(BarSlider *slider);

    // Makes Qt ask this class for every BarSlider; once per process is enough.
    static void install();

    void *interface_cast(QAccessible::InterfaceType type) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    BarSlider *slider() const;
};
