/*
 * Keeps the load messages in one function-local list guarded by a mutex. Appending, copying and
 * clearing each take the lock, and the refusal variant also writes the text to the log.
 */
#include "core/ContentLoadMessages.h"

#include <mutex>

namespace
{
    struct MessageList
    {
        std::mutex mutex;
        juce::StringArray texts;
    };

    MessageList& getList()
    {
        // The list is built on first call, which C++ makes thread-safe, so readers appending
        // during startup never see an unbuilt list.
        static MessageList list;
        return list;
    }
}

void ContentLoadMessages::append (const juce::String& text)
{
    auto& list = getList();
    const std::lock_guard<std::mutex> lock (list.mutex);
    list.texts.add (text);
}

juce::StringArray ContentLoadMessages::getAll()
{
    auto& list = getList();
    const std::lock_guard<std::mutex> lock (list.mutex);
    return list.texts;
}

void ContentLoadMessages::clear()
{
    auto& list = getList();
    const std::lock_guard<std::mutex> lock (list.mutex);
    list.texts.clear();
}

void appendContentLoadMessage (const juce::String& text)
{
    ContentLoadMessages::append (text);
}

void appendContentRefusalMessage (const juce::String& text)
{
    ContentLoadMessages::append (text);
    juce::Logger::writeToLog (text);
}
