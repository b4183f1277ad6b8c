#pragma once

/** The tag of a control that reports to an OVControlsListener: a plain base that follows the
    framework class among a control's bases, so that a framework pointer cross-casts to it. */
class OVControlBase
{
public:
    explicit OVControlBase (int controlTag) noexcept : tag (controlTag) {}

    int getTag() const noexcept   { return tag; }

private:
    const int tag;
};
