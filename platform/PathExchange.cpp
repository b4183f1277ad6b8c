/*
 * Swaps two paths in one step through renameat2 with RENAME_EXCHANGE, retrying while a signal
 * interrupts it; any other failure returns false.
 */
#include "platform/PathExchange.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace PathExchange
{
    bool exchange (const juce::File& first, const juce::File& second)
    {
        int result = -1;

        do
            result = ::renameat2 (AT_FDCWD, first.getFullPathName().toRawUTF8(), AT_FDCWD, second.getFullPathName().toRawUTF8(),
                                  RENAME_EXCHANGE);
        while (result != 0 && errno == EINTR);

        return result == 0;
    }
}
