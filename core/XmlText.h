#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Checks XML text from outside (host states, favourites files) before the framework's parser
    sees it. That parser recurses once per nesting level, trusts its input to be valid UTF-8,
    reads past the end after some malformed references, loops for ever on a processing
    instruction followed by text inside an element, and mishandles document type declarations and
    their entities; so only the plain XML that the framework's own writer produces passes: before
    the root element blanks, comments and processing instructions (the declaration among them);
    elements with quoted attributes, text, comments, CDATA sections and the five named and the
    numeric character references. Everything after the root element is ignored, as the parser
    ignores it.
*/
class XmlText
{
public:
    /** Largest XML text accepted by default (8 MiB; the product's states and favourites files
        take a few kilobytes, a favourites file with 40 000 entries about 2.5 MB). */
    static constexpr size_t defaultMaximumSize = 8u * 1024u * 1024u;

    /** Deepest element nesting accepted by default (the product's states nest three levels). */
    static constexpr int defaultMaximumDepth = 256;

    /** What check() found. */
    enum class Verdict
    {
        ok,
        tooLarge,
        tooDeep,
        notUtf8,        ///< not valid UTF-8, or holds a zero byte
        notFollowed     ///< malformed, or a construct outside the plain XML described above
    };

    /** Checks the bytes of an XML text (without a byte-order mark). */
    static Verdict check (const void* bytes, size_t size,
                          size_t maximumSize = defaultMaximumSize,
                          int maximumDepth = defaultMaximumDepth);

    /** The root element of XML text given as bytes; null when check() refuses the bytes or the
        framework's parser finds an error. */
    static std::unique_ptr<juce::XmlElement> parse (const void* bytes, size_t size,
                                                    size_t maximumSize = defaultMaximumSize,
                                                    int maximumDepth = defaultMaximumDepth);

    /** The root element of an XML file (a UTF-8 byte-order mark is skipped); null when the file
        is missing, not a regular file, larger than the size limit, refused or does not parse. */
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file,
                                                        size_t maximumSize = defaultMaximumSize,
                                                        int maximumDepth = defaultMaximumDepth);

    /** parseFile() in two steps, for a reader that keeps a file's bytes (to tell whether they
        changed): the file's bytes, false (and none) when it is missing, not a regular file or
        larger than the size limit allows with a byte-order mark; */
    static bool readFileBytes (const juce::File& file, juce::MemoryBlock& bytes,
                               size_t maximumSize = defaultMaximumSize);

    /** and the root element of those bytes, as parseFile() gives it. */
    static std::unique_ptr<juce::XmlElement> parseFileBytes (const juce::MemoryBlock& bytes,
                                                             size_t maximumSize = defaultMaximumSize,
                                                             int maximumDepth = defaultMaximumDepth);

private:
    XmlText() = delete;
};
