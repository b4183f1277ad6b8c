#pragma once

#include "content-factory/FactoryContentSet.h"
#include "content-factory/MeasuredHrirSet.h"

#include <filesystem>
#include <string>
#include <unistd.h>

/** The factory content set, generated once per test program (on first use) into a scratch
    folder that is removed when the program ends. */
class FactorySetFolder
{
public:
    static const std::filesystem::path& get()
    {
        static const FactorySetFolder set;
        return set.folder;
    }

private:
    FactorySetFolder()
        : folder (std::filesystem::temp_directory_path() / ("vs-factory-" + std::to_string (::getpid())))
    {
        std::filesystem::remove_all (folder);
        factory::FactoryContentSet::write (folder, factory::MeasuredHrirSet::defaultFile());
    }

    ~FactorySetFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

    const std::filesystem::path folder;
};
