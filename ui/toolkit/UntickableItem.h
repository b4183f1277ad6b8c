#pragma once

/** Pop-up entries that trigger an action instead of becoming a combo box's selection. */
namespace UntickableItem
{
    /** Told which untickable entry the user chose. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void untickableItemChosen (int itemId) = 0;
    };
}
