#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

/** While it lives, the calling thread is refused what file modes refuse even when the tests run
    as the superuser (a file of mode 000 cannot be opened): the capabilities that override file
    modes leave the thread's effective set, staying permitted, and come back at its end. Threads
    that the thread starts meanwhile start without them too. */
class FileModesEnforced
{
public:
    FileModesEnforced()
    {
        if (syscall (SYS_capget, &header, saved) != 0)
            return;

        __user_cap_data_struct reduced[2] = { saved[0], saved[1] };
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        changed = syscall (SYS_capset, &header, reduced) == 0;
    }

    ~FileModesEnforced()
    {
        if (changed)
            syscall (SYS_capset, &header, saved);
    }

    FileModesEnforced (const FileModesEnforced&) = delete;
    FileModesEnforced& operator= (const FileModesEnforced&) = delete;

private:
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2] {};
    bool changed = false;
};
